/*
 * Checks that readForm splits a multipart/form-data body into its named parts, whether the body
 * was kept in memory or spilled to a temporary file, and that it refuses malformed bodies. It also
 * checks that formBoundary takes the boundary out of a Content-Type value. Each body reaches
 * readForm through a BodyCollector fed in fixed-size pieces, so one form is read both whole and
 * across chunk edges.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "MakerServer/MultipartForm.hpp"
#include "MakerServer/RequestBody.hpp"

namespace orvane::server {
namespace {

// value_or turns an unreadable part into a fixed marker, so a comparison fails visibly instead of
// needing a separate check of the optional.
std::string textOf(const BodyPart& part) {
    return part.text().value_or("<unreadable>");
}

// The body as a client sends it, gathered the way the server gathers it: in pieces, moving to
// a temporary file beyond `memoryLimit`.
BodyPart gathered(const std::string& body, std::size_t memoryLimit, std::size_t piece) {
    // finish yields the whole body as one part, held in memory or in a file under the temp
    // directory depending on memoryLimit.
    BodyCollector collector(memoryLimit, std::filesystem::temp_directory_path().string());
    // With piece 777 and a body of about 270 kB this makes roughly 348 appends. substr clamps at
    // the end, so the last piece is shorter.
    for (std::size_t at = 0; at < body.size(); at += piece)
        EXPECT_TRUE(collector.append(std::string_view(body).substr(at, piece)));
    return collector.finish();
}

TEST(MultipartForm, SplitsPartsWhereverTheBodyIsKept) {
    // The audio holds a near-delimiter that lacks the final "y". A parser that accepts a partial
    // match, or loses its place at a chunk edge, would cut the part there.
    const std::string audio =
        std::string(200'000, 'a') + "\r\n--boundar" + std::string(70'000, 'b');
    // The second part uses a lower-case header name and an unquoted name, and the third part has
    // zero bytes of content.
    const std::string body =
        "--boundary\r\n"
        "Content-Disposition: form-data; name=\"audio\"; filename=\"a.wav\"\r\n"
        "Content-Type: audio/wav\r\n\r\n" +
        audio +
        "\r\n--boundary\r\n"
        "content-disposition: form-data; name=voiceprints\r\n\r\n"
        "[1]\r\n--boundary\r\n"
        "Content-Disposition: form-data; name=\"empty\"\r\n\r\n"
        "\r\n--boundary--\r\n";
    // In memory, and in a file read in chunks that cut the delimiter at many places.
    for (const BodyPart& whole :
         {gathered(body, 1 << 20, body.size()), gathered(body, 1000, 777)}) {
        auto form = readForm(whole, "boundary");
        ASSERT_TRUE(form) << form.error();
        ASSERT_EQ(form.value().size(), 3u);
        EXPECT_EQ(textOf(form.value().at("audio")), audio);
        EXPECT_EQ(textOf(form.value().at("voiceprints")), "[1]");
        EXPECT_TRUE(form.value().at("empty").empty());
    }
}

// Covers an empty body, one with no delimiter, a part never closed, headers with no blank line
// after them, and a part without a name.
TEST(MultipartForm, RefusesMalformedBodiesAndTypes) {
    for (const std::string& body : {
             std::string(""),
             std::string("no delimiter at all"),
             std::string("--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nnever closed"),
             std::string("--b\r\nContent-Disposition: form-data; name=\"a\"\r\nno blank line"),
             std::string("--b\r\nContent-Type: text/plain\r\n\r\nno name\r\n--b--"),
         }) {
        EXPECT_FALSE(readForm(BodyPart::ofText(body), "b")) << body;
    }
    // A quoted boundary keeps its space, the media type matches in any case, and other parameters
    // are skipped.
    EXPECT_EQ(formBoundary("multipart/form-data; boundary=\"a b\""), "a b");
    EXPECT_EQ(formBoundary("Multipart/Form-Data; boundary=xyz; charset=utf-8"), "xyz");
    EXPECT_FALSE(formBoundary("application/json"));
    EXPECT_FALSE(formBoundary("multipart/form-data"));
}

}  // namespace
}  // namespace orvane::server
