#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>

#include "bridge/ServiceError.hpp"

namespace orvane {

// A minisign (Ed25519) public key: the key id and the key itself.
struct MinisignPublicKey {
    std::array<unsigned char, 8> keyId{};
    std::array<unsigned char, 32> key{};
};

// Reads a public key given as the Base64 text of a minisign public-key file (a comment line,
// then the key line), or as the key line alone.
ServiceResult<MinisignPublicKey> parseMinisignPublicKey(const QString& text);

// Checks a file against a minisign signature, given as the Base64 text of the .minisig file (or
// as that file's text): the signature of the file's content (plain, or of its BLAKE2b-512 hash
// for prehashed signatures) and the signature of the trusted comment, both with the key whose id
// the signature names. Any mismatch is an error; nothing else is accepted. Answers the trusted
// comment.
ServiceResult<QString> verifyMinisignFile(const MinisignPublicKey& key, const QString& signature,
                                          const QString& filePath);

// The value of the field `name:value` in a trusted comment (fields apart by white space), or
// nothing when the comment has no such field or has it twice.
std::optional<QString> trustedCommentField(const QString& comment, const QString& name);

}  // namespace orvane
