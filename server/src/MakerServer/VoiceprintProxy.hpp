#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "MakerServer/HttpReply.hpp"
#include "MakerServer/PyannoteClient.hpp"

namespace orvane::server {

// The two voiceprint operations of the page, carried out with the server's own key:
// a voice clip becomes {"voiceprint": ...}; a recording and reference voiceprints become the
// service's identification output ({"identification": [...], "voiceprints": [...], ...}), whose
// matches are the labels sent. One identification takes the first 50 references sent; the
// answer's "referencesLeftOut" counts the others.
class VoiceprintProxy {
  public:
    explicit VoiceprintProxy(const PyannoteClient& service);

    // `audio` is the form's audio part, absent when the form has none. The parts are read in
    // place: a recording is not copied on its way to the service.
    HttpReply createVoiceprint(std::optional<std::string_view> audio) const;
    // `voiceprints` is the form's JSON text of [{label, voiceprint}, ...].
    HttpReply identify(std::optional<std::string_view> audio,
                       std::optional<std::string_view> voiceprints) const;

  private:
    const PyannoteClient& service_;
};

}  // namespace orvane::server
