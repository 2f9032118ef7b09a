#include "MakerServer/VoiceprintProxy.hpp"

#include <map>

namespace orvane::server {
namespace {

using Json = nlohmann::json;

// The reference list is read into memory: it holds text, not recordings.
constexpr std::uint64_t kLongestReferenceList = 4 * 1024 * 1024;

HttpReply badForm(const std::string& text) {
    return replyOf({400, text});
}

// What the service accepts in one identification: at most 50 references, each voiceprint at
// most 20,000 characters, labels of at most 100 characters that do not begin with "SPEAKER_".
constexpr std::size_t kMaxReferences = 50;
constexpr std::size_t kMaxVoiceprintLength = 20'000;

// The references as the service gets them, and the way back from its labels to the caller's.
// Every reference is sent under a label of our own ("voice-1", ...), so that any name the
// caller uses (long, with any characters, or the same name twice) reaches the service as a
// label it accepts; the answer is given back under the caller's labels.
struct References {
    Json forService = Json::array();
    std::map<std::string, std::string> callerLabels;  // service label → the caller's
    std::size_t leftOut = 0;
};

// Reads [{label, voiceprint}, ...]; anything else in the list is an error. The caller sends the
// most recently made voiceprints first: beyond 50, the rest are left out of this request.
std::optional<References> readReferences(std::string_view text) {
    const Json list = Json::parse(text.begin(), text.end(), nullptr, false);
    if (list.is_discarded() || !list.is_array() || list.empty())
        return std::nullopt;
    References references;
    for (const Json& entry : list) {
        if (!entry.is_object() || !entry.contains("label") || !entry["label"].is_string() ||
            !entry.contains("voiceprint") || !entry["voiceprint"].is_string() ||
            entry["voiceprint"].get_ref<const std::string&>().empty() ||
            entry["voiceprint"].get_ref<const std::string&>().size() > kMaxVoiceprintLength)
            return std::nullopt;
        if (references.forService.size() == kMaxReferences) {
            ++references.leftOut;
            continue;
        }
        const std::string label = "voice-" + std::to_string(references.forService.size() + 1);
        references.callerLabels[label] = entry["label"].get<std::string>();
        references.forService.push_back({{"label", label}, {"voiceprint", entry["voiceprint"]}});
    }
    return references;
}

// Puts the caller's labels back wherever the service names a reference: the matches of the
// identification segments and of the voiceprint results, and the keys of their confidences.
void restoreLabels(Json& output, const std::map<std::string, std::string>& callerLabels) {
    const auto restore = [&](Json& value) {
        if (!value.is_string())
            return;
        if (const auto found = callerLabels.find(value.get<std::string>());
            found != callerLabels.end())
            value = found->second;
    };
    for (const char* list : {"identification", "voiceprints"}) {
        const auto entries = output.find(list);
        if (entries == output.end() || !entries->is_array())
            continue;
        for (Json& entry : *entries) {
            if (!entry.is_object())
                continue;
            for (const char* field : {"match", "speaker"})
                if (entry.contains(field))
                    restore(entry[field]);
            if (entry.contains("confidence") && entry["confidence"].is_object()) {
                Json confidence = Json::object();
                for (const auto& [label, value] : entry["confidence"].items()) {
                    const auto found = callerLabels.find(label);
                    confidence[found != callerLabels.end() ? found->second : label] = value;
                }
                entry["confidence"] = std::move(confidence);
            }
        }
    }
}

}  // namespace

VoiceprintProxy::VoiceprintProxy(const PyannoteClient& service) : service_(service) {}

HttpReply VoiceprintProxy::createVoiceprint(const std::optional<BodyPart>& audio) const {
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

HttpReply VoiceprintProxy::identify(const std::optional<BodyPart>& audio,
                                    const std::optional<BodyPart>& voiceprints) const {
    if (!audio || audio->empty())
        return badForm("the form needs a non-empty \"audio\" part");
    if (voiceprints && voiceprints->size() > kLongestReferenceList)
        return badForm("the form's \"voiceprints\" part is too large");
    const std::optional<std::string> referenceText =
        voiceprints ? voiceprints->text() : std::nullopt;
    const std::optional<References> references =
        referenceText ? readReferences(*referenceText) : std::nullopt;
    if (!references)
        return badForm(
            "the form's \"voiceprints\" part must be a non-empty JSON list of "
            "{\"label\", \"voiceprint\"} with voiceprints of at most 20000 characters");
    auto media = service_.uploadMedia(*audio);
    if (!media)
        return replyOf(media.error());
    auto output = service_.runJob(
        "/v1/identify", Json{{"url", media.value()}, {"voiceprints", references->forService}});
    if (!output)
        return replyOf(output.error());
    Json answer = std::move(output.value());
    restoreLabels(answer, references->callerLabels);
    if (references->leftOut > 0)
        answer["referencesLeftOut"] = references->leftOut;
    return HttpReply{200, answer.dump(-1, ' ', false, Json::error_handler_t::replace)};
}

}  // namespace orvane::server
