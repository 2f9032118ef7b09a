/*
 * Parses minisign public keys and checks minisign signatures with libsodium. Key and signature
 * text both pass through unwrappedLines, which accepts the file text or its Base64 wrapping, and
 * base64Field then decodes fixed-size fields. verifyMinisignFile checks the line layout, algorithm
 * tag and key id before reading the file. It verifies the file's signature, streaming through
 * BLAKE2b for "ED" or reading the whole file for "Ed", then the global signature over the file
 * signature plus the trusted comment, and answers that comment. trustedCommentField then takes one
 * field out of the verified comment.
 */
#include "updater/MinisignSignature.hpp"

#include <sodium.h>

#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <cstring>

namespace orvane {
namespace {

// Every signature error carries the same leading phrase, so callers can tell a signature failure
// from other update errors.
ServiceError invalidSignature(const QString& reason) {
    return failure(QStringLiteral("signature verification failed: %1").arg(reason));
}

// The non-empty lines of a text that may itself be Base64-wrapped.
QList<QByteArray> unwrappedLines(const QString& text) {
    QByteArray bytes = text.trimmed().toUtf8();
    // Text that does not open with the minisign comment line gets a strict Base64 decode; when
    // that decode fails, the text is kept as it is.
    if (!bytes.startsWith("untrusted comment:")) {
        auto decoded =
            QByteArray::fromBase64Encoding(bytes, QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            bytes = decoded.decoded;
    }
    QList<QByteArray> lines;
    // Splitting on '\n' and trimming each line also drops the '\r' of CRLF endings, and blank
    // lines are skipped, so line positions count only non-empty lines.
    for (const QByteArray& line : bytes.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines.append(trimmed);
    }
    return lines;
}

// The exact size check keeps the fixed-offset memcpy and memcmp calls of the callers within the
// decoded bytes.
std::optional<QByteArray> base64Field(const QByteArray& line, qsizetype size) {
    auto decoded = QByteArray::fromBase64Encoding(line, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != size)
        return std::nullopt;
    return decoded.decoded;
}

// sodium_init answers 0 on first start and 1 when already started, so repeated calls pass; only a
// negative result is a failure.
bool ensureSodium() {
    return sodium_init() >= 0;
}

}  // namespace

ServiceResult<MinisignPublicKey> parseMinisignPublicKey(const QString& text) {
    const QList<QByteArray> lines = unwrappedLines(text);
    if (lines.isEmpty())
        return failure(QStringLiteral("the update public key is empty"));
    // The key is taken from the last line, so a leading comment line, when present, is skipped.
    const QByteArray keyLine = lines.last();
    // 42 bytes hold the 2-byte algorithm "Ed", the 8-byte key id at offset 2 and the 32-byte
    // Ed25519 key at offset 10.
    const auto decoded = base64Field(keyLine, 42);
    if (!decoded || !decoded->startsWith("Ed"))
        return failure(QStringLiteral("the update public key is not a minisign public key"));
    MinisignPublicKey key;
    std::memcpy(key.keyId.data(), decoded->constData() + 2, 8);
    std::memcpy(key.key.data(), decoded->constData() + 10, 32);
    return key;
}

ServiceResult<QString> verifyMinisignFile(const MinisignPublicKey& key, const QString& signature,
                                          const QString& filePath) {
    if (!ensureSodium())
        return invalidSignature(QStringLiteral("the cryptography library did not start"));
    // untrusted comment, signature line, trusted comment, global signature
    const QList<QByteArray> lines = unwrappedLines(signature);
    // A signature has exactly four non-empty lines, and the third must be the trusted comment.
    if (lines.size() != 4 || !lines[2].startsWith("trusted comment: "))
        return invalidSignature(QStringLiteral("the signature is not a minisign signature"));
    // 74 bytes hold the 2-byte algorithm, the 8-byte key id and the 64-byte file signature at
    // offset 10; the global signature is a bare 64-byte signature.
    const auto signatureLine = base64Field(lines[1], 74);
    const auto globalSignature = base64Field(lines[3], 64);
    if (!signatureLine || !globalSignature)
        return invalidSignature(QStringLiteral("the signature is not a minisign signature"));
    const QByteArray algorithm = signatureLine->left(2);
    // "ED" means the file was signed through its BLAKE2b-512 hash; "Ed" means its raw content was
    // signed; any other tag is refused.
    const bool prehashed = algorithm == "ED";
    if (!prehashed && algorithm != "Ed")
        return invalidSignature(QStringLiteral("unknown signature algorithm"));
    // The key id is compared before the package is opened, so a package signed with another key is
    // refused without reading it.
    if (std::memcmp(signatureLine->constData() + 2, key.keyId.data(), 8) != 0)
        return invalidSignature(QStringLiteral("the package was signed with a different key"));
    const auto* fileSignature =
        reinterpret_cast<const unsigned char*>(signatureLine->constData() + 10);

    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return invalidSignature(QStringLiteral("cannot read the package: ") + file.errorString());
    bool valid = false;
    if (prehashed) {
        crypto_generichash_state state;
        // An unkeyed hash with the largest output size, 64 bytes, matches the hash buffer below.
        crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
        // Reading in 1 MiB blocks keeps memory use fixed whatever the package size; a read error
        // aborts verification.
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (;;) {
            const qint64 read = file.read(block.data(), block.size());
            if (read < 0)
                return invalidSignature(QStringLiteral("cannot read the package"));
            if (read == 0)
                break;
            crypto_generichash_update(&state,
                                      reinterpret_cast<const unsigned char*>(block.constData()),
                                      static_cast<unsigned long long>(read));
        }
        unsigned char hash[crypto_generichash_BYTES_MAX];
        crypto_generichash_final(&state, hash, sizeof hash);
        valid = crypto_sign_verify_detached(fileSignature, hash, sizeof hash, key.key.data()) == 0;
    } else {
        // The plain "Ed" form signs the whole content, so the file is held in memory at once.
        const QByteArray content = file.readAll();
        valid = crypto_sign_verify_detached(
                    fileSignature, reinterpret_cast<const unsigned char*>(content.constData()),
                    static_cast<unsigned long long>(content.size()), key.key.data()) == 0;
    }
    if (!valid)
        return invalidSignature(QStringLiteral("the package does not match its signature"));

    // The trusted comment is signed together with the file's signature.
    const QByteArray comment = lines[2].mid(qsizetype(sizeof("trusted comment: ") - 1));
    // The global signature covers the 64 file-signature bytes followed by the comment text, so the
    // comment cannot be swapped without the key.
    const QByteArray signedComment = signatureLine->mid(10) + comment;
    if (crypto_sign_verify_detached(
            reinterpret_cast<const unsigned char*>(globalSignature->constData()),
            reinterpret_cast<const unsigned char*>(signedComment.constData()),
            static_cast<unsigned long long>(signedComment.size()), key.key.data()) != 0) {
        return invalidSignature(QStringLiteral("the trusted comment does not match"));
    }
    return QString::fromUtf8(comment);
}

std::optional<QString> trustedCommentField(const QString& comment, const QString& name) {
    const QString prefix = name + QLatin1Char(':');
    std::optional<QString> value;
    for (const QString& field :
         comment.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        if (!field.startsWith(prefix))
            continue;
        if (value)
            return std::nullopt;
        value = field.mid(prefix.size());
    }
    return value;
}

}  // namespace orvane
