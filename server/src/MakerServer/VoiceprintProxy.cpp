#include "MakerServer/VoiceprintProxy.hpp"

namespace orvane::server {
namespace {

using Json = nlohmann::json;

HttpReply badForm(const std::string& text) {
    return replyOf({400, text});
}

// Keeps only label and voiceprint of each reference; anything else in the list is an error.
std::optional<Json> readReferences(std::string_view text) {
    const Json list = Json::parse(text.begin(), text.end(), nullptr, false);
    if (list.is_discarded() || !list.is_array() || list.empty())
        return std::nullopt;
    Json references = Json::array();
    for (const Json& entry : list) {
        if (!entry.is_object() || !entry.contains("label") || !entry["label"].is_string() ||
            !entry.contains("voiceprint") || !entry["voiceprint"].is_string())
            return std::nullopt;
        references.push_back({{"label", entry["label"]}, {"voiceprint", entry["voiceprint"]}});
    }
    return references;
}

}  // namespace

VoiceprintProxy::VoiceprintProxy(const PyannoteClient& service) : service_(service) {}

HttpReply VoiceprintProxy::createVoiceprint(std::optional<std::string_view> audio) const {
    if (!audio || audio->empty())
        return badForm("the form needs a non-empty \"audio\" part");
    auto media = service_.uploadMedia(*audio);
    if (!media)
        return replyOf(media.error());
    auto output = service_.runJob("/v1/voiceprint", Json{{"url", media.value()}});
    if (!output)
        return replyOf(output.error());
    const auto voiceprint = output.value().find("voiceprint");
    if (voiceprint == output.value().end() || !voiceprint->is_string())
        return replyOf({502, "voiceprint service returned no voiceprint"});
    return HttpReply{200, Json{{"voiceprint", *voiceprint}}.dump()};
}

HttpReply VoiceprintProxy::identify(std::optional<std::string_view> audio,
                                    std::optional<std::string_view> voiceprints) const {
    if (!audio || audio->empty())
        return badForm("the form needs a non-empty \"audio\" part");
    const std::optional<Json> references =
        voiceprints ? readReferences(*voiceprints) : std::nullopt;
    if (!references)
        return badForm(
            "the form's \"voiceprints\" part must be a non-empty JSON list of "
            "{\"label\", \"voiceprint\"}");
    auto media = service_.uploadMedia(*audio);
    if (!media)
        return replyOf(media.error());
    auto output =
        service_.runJob("/v1/identify", Json{{"url", media.value()}, {"voiceprints", *references}});
    if (!output)
        return replyOf(output.error());
    return HttpReply{200, output.value().dump()};
}

}  // namespace orvane::server
