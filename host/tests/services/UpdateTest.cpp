/*
 * Covers the update path: checking a minisign signature over a package file, and reading the
 * update manifest to decide whether a newer version is offered for a platform. It also covers
 * comparing version strings and installing a package archive over an existing installation.
 * Signatures and archives are made for real with the minisign and tar command-line tools, which
 * must therefore be on PATH. The installer tests start from an installation holding an executable
 * host and a helper. Success must replace both, and failure must leave both untouched, with no
 * extra folders left beside the installation.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "TempHome.hpp"
#include "services/MinisignSignature.hpp"
#include "services/UpdateInstaller.hpp"
#include "services/UpdateManifest.hpp"

namespace {

// Success means the tool ended within 30 s with exit code 0. stdin is closed at once, so a tool
// that reads input gets end of file instead of waiting.
bool runTool(const QString& program, const QStringList& args, const QString& folder) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, args);
    process.closeWriteChannel();
    return process.waitForFinished(30000) && process.exitCode() == 0;
}

void writeFile(const QString& path, const QByteArray& content) {
    // Missing parent folders are created, so nested package paths can be written directly.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A file that cannot be read yields an empty array, which the comparisons then reject.
QByteArray readFile(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// A minisign key pair made for the test, and files signed with it.
struct SigningKey {
    // The key files live in this temporary folder and are removed with it.
    QTemporaryDir dir;
    QString publicKeyText;  // Base64 of the public-key file, as the host's setting holds it

    // -G makes a key pair, and -W leaves the secret key without a password, so no prompt blocks
    // the run.
    SigningKey() {
        EXPECT_TRUE(
            runTool("minisign", {"-G", "-W", "-p", "key.pub", "-s", "key.sec"}, dir.path()));
        publicKeyText = QString::fromLatin1(readFile(dir.filePath("key.pub")).toBase64());
    }
    // The signature as the manifest carries it: Base64 of the .minisig file.
    QString sign(const QString& file, bool legacy = false) const {
        // -m names the signed file and -x where the .minisig goes, beside that file. -l asks for
        // the legacy signature form, which the verifier must accept as well.
        QStringList args{"-S", "-s", dir.filePath("key.sec"), "-m", file, "-x", file + ".minisig"};
        if (legacy)
            args.append("-l");
        EXPECT_TRUE(runTool("minisign", args, dir.path()));
        // The .minisig file is read whole, so the Base64 covers every line of it.
        return QString::fromLatin1(readFile(file + ".minisig").toBase64());
    }
};

TEST(MinisignSignature, AcceptsOnlyTheSignedBytesUnderTheRightKey) {
    SigningKey maker;
    SigningKey stranger;
    QTemporaryDir files;
    const QString package = files.filePath("package.tar.gz");
    // 300000 bytes of a followed by end, so the truncated and altered files below differ from the
    // package only at the tail.
    writeFile(package, QByteArray(300000, 'a') + "end");
    // The public key is parsed from the Base64 of the whole .pub file.
    const auto key = orvane::parseMinisignPublicKey(maker.publicKeyText);
    ASSERT_TRUE(key.ok()) << key.error().message.toStdString();

    EXPECT_TRUE(orvane::verifyMinisignFile(key.value(), maker.sign(package), package).ok());
    EXPECT_TRUE(orvane::verifyMinisignFile(key.value(), maker.sign(package, true), package).ok());

    // One signature of the untouched package is reused for the cases that change the file or the
    // comment.
    const QString signature = maker.sign(package);
    // Inserts x after the trusted-comment label in the decoded signature text, leaving the
    // signature lines as they were.
    QString tamperedComment = QString::fromLatin1(QByteArray::fromBase64(signature.toLatin1()))
                                  .replace("trusted comment: ", "trusted comment: x");
    writeFile(files.filePath("truncated"), QByteArray(300000, 'a'));
    writeFile(files.filePath("altered"), QByteArray(300000, 'a') + "enD");
    const struct {
        const char* what;
        QString signature;
        QString file;
        const char* error;
    } refused[] = {
        {"a truncated package", signature, files.filePath("truncated"),
         "the package does not match its signature"},
        {"an altered package", signature, files.filePath("altered"),
         "the package does not match its signature"},
        {"another key's signature", stranger.sign(package), package,
         "the package was signed with a different key"},
        {"an altered trusted comment", tamperedComment, package,
         "the trusted comment does not match"},
        {"no signature", "", package, "the signature is not a minisign signature"},
        {"garbage", "dGhpcyBpcyBub3QgYSBzaWduYXR1cmU=", package,
         "the signature is not a minisign signature"},
    };
    // Each refusal's message is the fixed prefix followed by the reason named for that case.
    for (const auto& test : refused) {
        const auto verified = orvane::verifyMinisignFile(key.value(), test.signature, test.file);
        ASSERT_FALSE(verified.ok()) << test.what;
        EXPECT_EQ(verified.error().message,
                  QStringLiteral("signature verification failed: ") + test.error)
            << test.what;
    }
    // A Base64 string that holds no minisign key is refused.
    EXPECT_FALSE(orvane::parseMinisignPublicKey("bm90IGEga2V5").ok());
}

TEST(UpdateManifest, OffersOnlyANewerVersionForThisPlatform) {
    // Only linux-x86_64 has a package in this manifest.
    const QByteArray manifest = R"({"version": "0.3.0", "notes": "Новое", "pub_date":
        "2026-06-01T10:00:00Z", "platforms": {"linux-x86_64": {"url":
        "https://orvane.app/dist/orvane-0.3.0.tar.gz", "signature": "c2ln"}}})";
    // 0.3.0 is newer than 0.2.4, so the offer carries the version, the notes and the package URL.
    const auto offer = orvane::readUpdateManifest(manifest, "0.2.4", "linux-x86_64");
    ASSERT_TRUE(offer.ok());
    ASSERT_TRUE(offer.value().has_value());
    EXPECT_EQ(offer.value()->version, "0.3.0");
    EXPECT_EQ(offer.value()->notes, "Новое");
    EXPECT_EQ(offer.value()->url.toString(), "https://orvane.app/dist/orvane-0.3.0.tar.gz");

    // No offer comes when the running version is equal or newer; 0.10.0 ranks above 0.3.0 because
    // 10 > 3 as numbers, not as text.
    EXPECT_FALSE(orvane::readUpdateManifest(manifest, "0.3.0", "linux-x86_64").value());
    EXPECT_FALSE(orvane::readUpdateManifest(manifest, "0.10.0", "linux-x86_64").value());
    // A newer version without an entry for this platform is an error, not a missing offer.
    EXPECT_EQ(orvane::readUpdateManifest(manifest, "0.2.4", "darwin-aarch64").error().message,
              "invalid update manifest: no package for darwin-aarch64");
    // Text that is not JSON, and a version that is not dotted numbers, are both errors.
    EXPECT_FALSE(orvane::readUpdateManifest("<html>", "0.2.4", "linux-x86_64").ok());
    EXPECT_FALSE(orvane::readUpdateManifest(R"({"version": "latest"})", "0.2.4", "x").ok());

    EXPECT_EQ(orvane::compareVersions("0.2.10", "0.2.9"), 1);
    EXPECT_EQ(orvane::compareVersions("v0.2.4", "0.2.4.0"), 0);
    EXPECT_EQ(orvane::compareVersions("0.2.4", "1.0"), -1);
    // A part that is not a number gives a result that tests false.
    EXPECT_FALSE(orvane::compareVersions("0.2.x", "0.2.4"));
}

class UpdateInstallerTest : public ::testing::Test {
  protected:
    // root is declared before install, which is computed from it.
    QTemporaryDir root;
    QString install = root.filePath("Orvane");

    // The old installation is an executable host and one helper, each with known bytes to check
    // afterwards.
    void SetUp() override {
        writeFile(install + "/orvane", "old host");
        QFile::setPermissions(install + "/orvane",
                              QFile::permissions(install + "/orvane") | QFileDevice::ExeOwner);
        writeFile(install + "/binaries/tapcorder", "old helper");
    }

    // A package made from the files of `content` ("name" → bytes); `orvane` is made executable.
    QString package(const QList<QPair<QString, QByteArray>>& content) {
        // The content folder is emptied first, because every call builds its package in the same
        // place.
        const QString source = root.filePath("package-content");
        QDir(source).removeRecursively();
        for (const auto& [name, bytes] : content) {
            writeFile(source + "/" + name, bytes);
            if (name == "orvane") {
                QFile::setPermissions(source + "/orvane", QFile::permissions(source + "/orvane") |
                                                              QFileDevice::ExeOwner);
            }
        }
        const QString archive = root.filePath("package.tar.gz");
        // -C source . archives the folder's contents, so the entries sit at the archive's top
        // level.
        EXPECT_TRUE(runTool("tar", {"-czf", archive, "-C", source, "."}, root.path()));
        return archive;
    }

    // Only folders are listed, so archive files written into root do not count.
    QStringList besideInstall() const {
        return QDir(root.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
};

TEST_F(UpdateInstallerTest, ReplacesTheWholeInstallation) {
    // Each package call overwrites the same package.tar.gz under root.
    const QString archive = package({{"orvane", "new host"}, {"binaries/tapcorder", "new helper"}});
    const auto installed = orvane::installUpdatePackage(archive, install);
    ASSERT_TRUE(installed.ok()) << installed.error().message.toStdString();
    EXPECT_EQ(readFile(install + "/orvane"), "new host");
    EXPECT_EQ(readFile(install + "/binaries/tapcorder"), "new helper");
    EXPECT_TRUE(QFileInfo(install + "/orvane").isExecutable());
    // Only the installation and the package source remain in root, so installing leaves no other
    // folder beside it.
    EXPECT_EQ(besideInstall(), (QStringList{"Orvane", "package-content"}));
}

TEST_F(UpdateInstallerTest, AFailedInstallationLeavesTheOldOneIntact) {
    // A file named like an archive but holding plain text.
    writeFile(root.filePath("broken.tar.gz"), "not an archive");
    // package() runs while the array is built, so the first case's archive exists before the loop
    // starts.
    const struct {
        const char* what;
        QString archive;
    } cases[] = {
        {"an archive without the host", package({{"binaries/tapcorder", "new helper"}})},
        {"not an archive", root.filePath("broken.tar.gz")},
        {"a missing package", root.filePath("none.tar.gz")},
    };
    // After each failed attempt, both old files keep their bytes and no folder is added beside the
    // installation.
    for (const auto& test : cases) {
        EXPECT_FALSE(orvane::installUpdatePackage(test.archive, install).ok()) << test.what;
        EXPECT_EQ(readFile(install + "/orvane"), "old host") << test.what;
        EXPECT_EQ(readFile(install + "/binaries/tapcorder"), "old helper") << test.what;
        EXPECT_EQ(besideInstall(), (QStringList{"Orvane", "package-content"})) << test.what;
    }
}

}  // namespace
