#pragma once

#include <optional>
#include <string>

#include "MakerServer/HttpReply.hpp"
#include "MakerServer/PyannoteClient.hpp"
#include "MakerServer/RequestBody.hpp"

namespace orvane::server {

// The two voiceprint operations of the page, carried out with the server's own key:
// a voice clip becomes {"voiceprint": ...}; a recording and reference voiceprints become the
// service's identification output ({"identification": [...], "voiceprints": [...], ...}), whose
// matches are the labels sent. One identification takes the first 50 references sent; the
// answer's "referencesLeftOut" counts the others.
class VoiceprintProxy {
  public:
    explicit VoiceprintProxy(const PyannoteClient& service);

    // `audio` is the form's audio part, absent when the form has none. A recording goes to the
    // service piece by piece from where the request body is kept.
    HttpReply createVoiceprint(const std::optional<BodyPart>& audio) const;
    // `voiceprints` is the form's JSON text of [{label, voiceprint}, ...].
    HttpReply identify(const std::optional<BodyPart>& audio,
                       const std::optional<BodyPart>& voiceprints) const;

  private:
    const PyannoteClient& service_;
};

}  // namespace orvane::server
