/*
 * Drives the maker server through ServerHarness, which runs it against the fake streaming token
 * endpoint and the fake voiceprint service, and checks both the answers a client gets and what the
 * fakes recorded. The helpers build the token, voiceprint and identify requests, and routesSeen
 * reduces the fake's request log to route strings so that the order of upstream calls can be
 * compared. The tests cover the token relay, the voiceprint and identification proxy, upstream
 * failures, refusals and timeouts, the body limit, static files with caching and precompression,
 * allowed origins, and stopping.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include <nlohmann/json.hpp>

#include "ServerHarness.hpp"

namespace orvane::server::testing {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// An empty key sends no Authorization header at all, which the keyless refusal case relies on; the
// lifetime is pasted into the query as given, so a case can pass raw or percent-encoded text.
httplib::Result getToken(const ServerHarness& harness, const std::string& key,
                         const std::string& lifetime = "60") {
    httplib::Headers headers;
    if (!key.empty())
        headers.emplace("Authorization", key);
    return harness.client().Get("/assemblyai-streaming/v3/token?expires_in_seconds=" + lifetime,
                                headers);
}

// The clip goes as the multipart part named audio with a file name and type, the shape the
// voiceprint route accepts.
httplib::Result postVoiceprint(const ServerHarness& harness, const std::string& audio) {
    return harness.client().Post(
        "/api/pyannote/voiceprint",
        httplib::MultipartFormDataItems{{"audio", audio, "clip.wav", "audio/wav"}});
}

// Two references, one with a non-ASCII label, so that the answer can be checked for the caller's
// own labels; the fake matches the first label, Анна, with confidence 86.
const std::string kReferences =
    R"([{"label":"Анна","voiceprint":"vp:1"},{"label":"Boris","voiceprint":"vp:2"}])";

httplib::Result postIdentify(const ServerHarness& harness, const std::string& audio,
                             const std::string& references = kReferences) {
    // The references travel as the plain form field voiceprints, with no file name or type, beside
    // the audio part.
    return harness.client().Post(
        "/api/pyannote/identify",
        httplib::MultipartFormDataItems{{"audio", audio, "audio.wav", "audio/mp4"},
                                        {"voiceprints", references, "", ""}});
}

// Only the route of each recorded request is kept, in the order the fake saw them.
std::vector<std::string> routesSeen(const FakePyannote& fake) {
    std::vector<std::string> routes;
    for (const auto& request : fake.requests())
        routes.push_back(request.route);
    return routes;
}

// The lifetime 60 must reach the fake as the same text and come back as the number 60 in the
// relayed answer.
TEST(TokenRelay, PassesTheCallersKeyToTheServiceAndKeepsItOutOfTheLog) {
    ServerHarness harness;
    auto answer = getToken(harness, kUserKey, "60");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    const Json token = Json::parse(answer->body);
    EXPECT_EQ(token["token"], "streaming-token-1");
    EXPECT_EQ(token["expires_in_seconds"], 60);

    const auto seen = harness.streaming.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].authorization, kUserKey);
    EXPECT_EQ(seen[0].lifetime, "60");

    // The access line for the relay must be logged, but neither the caller's key nor the query
    // string with the lifetime may appear in it.
    const std::string log = harness.logWith("GET /assemblyai-streaming/v3/token 200");
    EXPECT_NE(log.find("GET /assemblyai-streaming/v3/token 200"), std::string::npos) << log;
    EXPECT_EQ(log.find(kUserKey), std::string::npos) << log;
    EXPECT_EQ(log.find("expires_in_seconds"), std::string::npos) << log;
}

TEST(TokenRelay, RefusesRequestsWithoutKeyOrWithABadLifetimeBeforeAskingTheService) {
    ServerHarness harness;
    // A missing key gives 401; lifetimes 0 and 601 lie outside what the server accepts, "abc" and
    // an empty value are not numbers, and the last one carries a percent-encoded line break after
    // 60, all 400.
    const struct {
        std::string key;
        std::string lifetime;
        int status;
    } cases[] = {
        {"", "60", 401},        {kUserKey, "0", 400}, {kUserKey, "601", 400},
        {kUserKey, "abc", 400}, {kUserKey, "", 400},  {kUserKey, "60%0D%0AX:1", 400},
    };
    for (const auto& each : cases) {
        auto answer = getToken(harness, each.key, each.lifetime);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, each.status) << each.lifetime;
        EXPECT_FALSE(answer->body.empty());
    }
    // Every refusal happens inside the server: not one of the six cases reaches the token
    // endpoint.
    EXPECT_TRUE(harness.streaming.requests().empty());
}

// With two running polls the job answers running, running, then succeeded, so three GET /v1/jobs
// calls follow the upload and the job creation; the fake names the voiceprint after the byte
// count, hence vp:48000.
TEST(VoiceprintProxy, CreatesAVoiceprintThroughUploadJobAndPolling) {
    ServerHarness harness;
    harness.pyannote.setRunningPolls(2);
    const std::string clip(48'000, 'w');
    auto answer = postVoiceprint(harness, clip);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200) << answer->body;
    EXPECT_EQ(Json::parse(answer->body), (Json{{"voiceprint", "vp:48000"}}));
    EXPECT_EQ(answer->get_header_value("Content-Type"), "application/json");

    EXPECT_EQ(
        routesSeen(harness.pyannote),
        (std::vector<std::string>{"POST /v1/media/input", "PUT /presigned", "POST /v1/voiceprint",
                                  "GET /v1/jobs", "GET /v1/jobs", "GET /v1/jobs"}));
    for (const auto& request : harness.pyannote.requests()) {
        // The server's key goes to the service, never to the presigned upload address.
        EXPECT_EQ(request.authorization,
                  request.route == "PUT /presigned" ? "" : "Bearer " + kServerKey)
            << request.route;
    }
    // Exactly one media address was uploaded, and its bytes equal the clip sent by the caller.
    const auto media = harness.pyannote.media();
    ASSERT_EQ(media.size(), 1u);
    EXPECT_EQ(media.begin()->second, clip);
    const std::string log = harness.logWith("POST /api/pyannote/voiceprint 200");
    EXPECT_NE(log.find("POST /api/pyannote/voiceprint 200"), std::string::npos) << log;
    EXPECT_EQ(log.find(kServerKey), std::string::npos) << log;
}

TEST(VoiceprintProxy, IdentifiesSpeakersAgainstTheSentVoiceprints) {
    ServerHarness harness;
    // Larger than a body kept in memory: the recording travels through a temporary file.
    std::string recording(300'000, 'a');
    // One differing byte in the middle lets the upload comparison below catch a truncated or
    // reordered copy of the recording.
    recording[150'000] = 'm';
    auto answer = postIdentify(harness, recording);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200) << answer->body;
    const Json result = Json::parse(answer->body);
    ASSERT_EQ(result["identification"].size(), 1u);
    EXPECT_EQ(result["identification"][0]["diarizationSpeaker"], "SPEAKER_00");
    EXPECT_EQ(result["voiceprints"][0]["match"], "Анна");
    // The confidence map keeps the caller's labels for both references, not the labels sent to the
    // service.
    EXPECT_EQ(result["voiceprints"][0]["confidence"], (Json{{"Анна", 86}, {"Boris", 12}}));

    const auto requests = harness.pyannote.requests();
    const auto identify = std::find_if(requests.begin(), requests.end(), [](const auto& request) {
        return request.route == "POST /v1/identify";
    });
    ASSERT_NE(identify, requests.end());
    // The service gets labels it accepts; the answer speaks of the labels the caller sent.
    const Json sent = Json::parse(identify->body);
    EXPECT_EQ(sent["voiceprints"], Json::parse(R"([{"label":"voice-1","voiceprint":"vp:1"},
                                                   {"label":"voice-2","voiceprint":"vp:2"}])"));
    // The identification job is asked about the same media address the recording was uploaded to.
    EXPECT_EQ(sent["url"], harness.pyannote.media().begin()->first);
    EXPECT_EQ(harness.pyannote.media().begin()->second, recording);
    // With only two references nothing is cut, so the answer carries no referencesLeftOut field.
    EXPECT_FALSE(result.contains("referencesLeftOut"));
}

// References 1 and 3 share the label SPEAKER_01, which the service refuses as a prefix, and
// reference 2 is 150 characters, over the service's 100; the server must still send them, under
// other labels, and report them by the names the caller gave.
TEST(VoiceprintProxy, SendsTheFirstFiftyReferencesUnderLabelsTheServiceAccepts) {
    // 60 people, the names of some of them not labels the service takes as they are.
    Json references = Json::array();
    for (int i = 1; i <= 60; ++i) {
        const std::string name = i == 1   ? "SPEAKER_01"
                                 : i == 2 ? std::string(150, 'x')
                                 : i == 3 ? "SPEAKER_01"
                                          : "Person " + std::to_string(i);
        references.push_back({{"label", name}, {"voiceprint", "vp:" + std::to_string(i)}});
    }
    ServerHarness harness;
    auto answer = postIdentify(harness, "audio", references.dump());
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200) << answer->body;
    const Json result = Json::parse(answer->body);
    // The fake matches the first reference sent, which is reference 1, so the answer names it
    // SPEAKER_01 as the caller called it.
    EXPECT_EQ(result["voiceprints"][0]["match"], "SPEAKER_01");
    EXPECT_EQ(result["identification"][0]["match"], "SPEAKER_01");
    EXPECT_EQ(result["voiceprints"][0]["confidence"][std::string(150, 'x')], 12);
    // Person 50 is the last reference sent and Person 51 the first left out: 60 references minus
    // the 50 the service takes leaves 10, the count in referencesLeftOut.
    EXPECT_EQ(result["voiceprints"][0]["confidence"]["Person 50"], 12);
    EXPECT_FALSE(result["voiceprints"][0]["confidence"].contains("Person 51"));
    EXPECT_EQ(result["referencesLeftOut"], 10);

    // Every identify request the fake saw, retries included, must carry exactly 50 references
    // ending with the fiftieth voiceprint.
    for (const auto& request : harness.pyannote.requests()) {
        if (request.route != "POST /v1/identify")
            continue;
        const Json sent = Json::parse(request.body)["voiceprints"];
        ASSERT_EQ(sent.size(), 50u);
        EXPECT_EQ(sent[49]["voiceprint"], "vp:50");
    }
}

TEST(VoiceprintProxy, RetriesRequestsTheServiceRefusesAsTooManyAfterItsRetryAfter) {
    ServerHarness harness;
    // The first job poll is refused with Retry-After 1; after the wait the poll is repeated, and
    // with the harness fake's running poll and final poll that makes at least three GET /v1/jobs
    // calls.
    harness.pyannote.refuseAsTooMany("GET /v1/jobs", 1, 1);
    auto answer = postIdentify(harness, "audio");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200) << answer->body;
    const auto routes = routesSeen(harness.pyannote);
    EXPECT_GE(std::count(routes.begin(), routes.end(), "GET /v1/jobs"), 3);

    // A service that keeps refusing fails the request with a clear message after a few tries.
    harness.pyannote.refuseAsTooMany("POST /v1/voiceprint", 100, 0);
    auto refused = postVoiceprint(harness, "audio");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 429);
    EXPECT_EQ(Json::parse(refused->body),
              (Json{{"error",
                     "voiceprint service is busy (too many requests); try again in a "
                     "minute"}}));
    const auto tries = routesSeen(harness.pyannote);
    // The server gives up after five tries of the job creation and answers 429 with its own
    // message.
    EXPECT_EQ(std::count(tries.begin(), tries.end(), "POST /v1/voiceprint"), 5);
}

TEST(VoiceprintProxy, RefusesIncompleteFormsBeforeAskingTheService) {
    ServerHarness harness;
    const std::string audio(1'000, 'a');
    // Eight incomplete forms: the audio under another part name, a raw body that is not multipart,
    // references that are not JSON, an empty list, an entry without a voiceprint, a voiceprint of
    // 20,001 characters (one over the service's limit), empty audio, and no references field.
    const std::function<httplib::Result()> requests[] = {
        [&] {
            return harness.client().Post("/api/pyannote/voiceprint",
                                         httplib::MultipartFormDataItems{{"clip", audio, "", ""}});
        },
        [&] { return harness.client().Post("/api/pyannote/voiceprint", audio, "audio/wav"); },
        [&] { return postIdentify(harness, audio, "not json"); },
        [&] { return postIdentify(harness, audio, "[]"); },
        [&] { return postIdentify(harness, audio, R"([{"label":"Анна"}])"); },
        [&] {
            return postIdentify(
                harness, audio,
                Json::array({{{"label", "Анна"}, {"voiceprint", std::string(20'001, 'v')}}})
                    .dump());
        },
        [&] { return postIdentify(harness, "", kReferences); },
        [&] {
            return harness.client().Post(
                "/api/pyannote/identify",
                httplib::MultipartFormDataItems{{"audio", audio, "audio.wav", "audio/wav"}});
        },
    };
    for (const auto& request : requests) {
        auto answer = request();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 400) << answer->body;
        EXPECT_TRUE(Json::parse(answer->body)["error"].is_string()) << answer->body;
    }
    // All eight are refused with 400 and a string error before any upstream call.
    EXPECT_TRUE(harness.pyannote.requests().empty());
}

TEST(Upstream, FailuresArePassedOnWithTheirStatusAndText) {
    const struct {
        std::string route;  // where the voiceprint service fails
        int status;
        std::string body;
    } cases[] = {
        {"POST /v1/media/input", 402, R"({"message":"Insufficient credits"})"},
        {"PUT /presigned", 403, "<Error>SignatureDoesNotMatch</Error>"},
        {"POST /v1/voiceprint", 400, R"({"message":"url must be a media:// address"})"},
        {"GET /v1/jobs", 500, R"({"detail":"Internal error"})"},
    };
    const std::string messages[] = {"Insufficient credits", "<Error>SignatureDoesNotMatch</Error>",
                                    "url must be a media:// address", "Internal error"};
    // Each case gets its own harness, so one failAt setting does not carry into the next.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& each = cases[i];
        ServerHarness harness;
        harness.pyannote.failAt(each.route, each.status, each.body);
        auto answer = postVoiceprint(harness, "RIFF....WAVE");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, each.status) << each.route;
        // The error text is taken from the service's message or detail field, or is the whole body
        // when that is not JSON, as the presigned upload's XML shows; the status is passed on
        // unchanged.
        EXPECT_EQ(Json::parse(answer->body), (Json{{"error", messages[i]}})) << each.route;
    }

    // A key the streaming endpoint refuses yields its 401 and its body exactly as the fake sent
    // them.
    ServerHarness harness;
    auto refused = getToken(harness, "someone-elses-key");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);
    EXPECT_EQ(refused->body, R"({"error":"Invalid API key"})");

    // A job that ends failed or canceled becomes a 502 whose message names the ending.
    for (const std::string ending : {"failed", "canceled"}) {
        ServerHarness jobs;
        jobs.pyannote.endJobsAs(ending);
        auto answer = postIdentify(jobs, "audio");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 502);
        EXPECT_EQ(
            Json::parse(answer->body),
            (Json{{"error", "voiceprint job " + ending + ": the audio could not be processed"}}));
    }
}

TEST(Upstream, UnreachableOrMissingKeyAnswersWithAnError) {
    // Both upstream addresses point where the test expects nothing to answer, so the token relay
    // must report the service as unreachable with 502.
    ServerHarness unreachable([](ServerConfig& config) {
        config.streamingTokenUrl = "http://127.0.0.1:9";
        config.pyannoteUrl = "http://127.0.0.1:9";
    });
    auto token = getToken(unreachable, kUserKey);
    ASSERT_TRUE(token);
    EXPECT_EQ(token->status, 502);
    EXPECT_NE(token->body.find("unreachable"), std::string::npos);

    // Without the server's own voiceprint key the proxy answers 503 and never contacts the
    // service.
    ServerHarness keyless([](ServerConfig& config) { config.pyannoteApiKey.clear(); });
    auto voiceprint = postVoiceprint(keyless, "audio");
    ASSERT_TRUE(voiceprint);
    EXPECT_EQ(voiceprint->status, 503);
    EXPECT_TRUE(keyless.pyannote.requests().empty());
}

TEST(Upstream, AHangingServiceGetsATimeoutAnswer) {
    // The 300 ms upstream limit is far below the 1,500 ms latency and hang set below, so both
    // calls must end in 504 rather than wait.
    ServerHarness harness([](ServerConfig& config) {
        config.upstreamTimeout = 300ms;
        config.jobTimeout = 400ms;
    });
    harness.streaming.setLatency(1'500ms);
    auto token = getToken(harness, kUserKey);
    ASSERT_TRUE(token);
    EXPECT_EQ(token->status, 504);
    EXPECT_EQ(token->body, R"({"error":"upstream service timed out"})");

    harness.pyannote.hangAt("POST /v1/voiceprint", 1'500ms);
    auto voiceprint = postVoiceprint(harness, "audio");
    ASSERT_TRUE(voiceprint);
    EXPECT_EQ(voiceprint->status, 504);

    // A job that keeps running past the job time limit.
    harness.pyannote.setRunningPolls(1'000'000);
    auto identify = postIdentify(harness, "audio");
    ASSERT_TRUE(identify);
    EXPECT_EQ(identify->status, 504);
    EXPECT_EQ(identify->body, R"({"error":"voiceprint job did not finish in time"})");
}

TEST(Limits, ABodyOverTheLimitIsRefusedAndNothingIsForwarded) {
    // The limit is 65,536 bytes: a 102,400-byte clip is refused with 413 before anything is
    // forwarded, while a 32,768-byte clip passes.
    ServerHarness harness([](ServerConfig& config) { config.maxBodyBytes = 64 * 1024; });
    auto answer = postVoiceprint(harness, std::string(100 * 1024, 'a'));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 413);
    EXPECT_EQ(answer->body, "Request body too large");
    EXPECT_TRUE(harness.pyannote.requests().empty());

    auto fits = postVoiceprint(harness, std::string(32 * 1024, 'a'));
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->status, 200);
}

// The test setup evidently serves a fixed page, a hashed script, a manifest and a 200,000-byte
// installer from its file tree.
TEST(Files, ServesThePageWithItsPolicyTheAddressesAndTheUpdateFiles) {
    ServerHarness harness;
    auto client = harness.client();

    auto page = client.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->body, "<!doctype html><title>page</title>");
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    // The page's policy lets the browser connect to the server itself and to the configured
    // transcription addresses.
    const std::string policy = page->get_header_value("Content-Security-Policy");
    EXPECT_NE(policy.find("connect-src 'self'"), std::string::npos) << policy;
    EXPECT_NE(policy.find(" http://127.0.0.1:9"), std::string::npos) << policy;
    EXPECT_NE(policy.find(" wss://streaming.assemblyai.com"), std::string::npos) << policy;

    auto script = client.Get("/assets/app-1a2b.js");
    ASSERT_TRUE(script);
    EXPECT_EQ(script->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
    // The hashed asset name allows a cache lifetime of 31,536,000 seconds, a year, marked
    // immutable.
    EXPECT_EQ(script->get_header_value("Cache-Control"), "public, max-age=31536000, immutable");

    auto addresses = client.Get("/service-addresses.json");
    ASSERT_TRUE(addresses);
    EXPECT_EQ(Json::parse(addresses->body),
              (Json{{"transcriptionRestUrl", "http://127.0.0.1:9/rest"},
                    {"transcriptionStreamingUrl", "wss://streaming.assemblyai.com"},
                    {"makerServerUrl", ""}}));

    auto manifest = client.Get("/dist/latest.json");
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->status, 200);
    EXPECT_EQ(Json::parse(manifest->body)["version"], "0.2.5");

    auto installer = client.Get("/dist/latest.dmg");
    ASSERT_TRUE(installer);
    EXPECT_EQ(installer->status, 200);
    EXPECT_EQ(installer->body, std::string(200'000, 'D'));
    EXPECT_EQ(installer->get_header_value("Content-Type"), "application/x-apple-diskimage");
    EXPECT_EQ(installer->get_header_value("Content-Disposition"), "attachment");

    auto health = client.Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    EXPECT_EQ(Json::parse(health->body)["status"], "ok");

    // Missing files, a bare directory and every form of climbing out of the served tree,
    // percent-encoded dots included, all get a plain 404 that does not say the path was outside.
    for (const std::string path : {"/missing.js", "/dist/missing.dmg", "/../secret.txt",
                                   "/dist/../secret.txt", "/dist/%2e%2e/secret.txt", "/assets"}) {
        auto refused = client.Get(path);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 404) << path;
        EXPECT_EQ(refused->body.find("outside"), std::string::npos) << path;
    }
}

TEST(Files, SendsTheBestPrecompressedCopyTheClientTakes) {
    ServerHarness harness;
    auto client = harness.client();
    // Decompression is turned off so the raw precompressed bodies and their Content-Encoding can
    // be compared.
    client.set_decompress(false);
    const struct {
        std::string accepted;
        std::string body;
        std::string encoding;
    } cases[] = {
        {"gzip, deflate, br", "brotli of the bundle", "br"},
        {"gzip", "gzip of the bundle", "gzip"},
        {"br;q=0, gzip;q=0.5", "gzip of the bundle", "gzip"},
        {"", "console.log('page');", ""},
        {"identity, gzip;q=0", "console.log('page');", ""},
    };
    for (const auto& each : cases) {
        auto script = client.Get("/assets/app-1a2b.js", {{"Accept-Encoding", each.accepted}});
        ASSERT_TRUE(script);
        EXPECT_EQ(script->body, each.body) << each.accepted;
        EXPECT_EQ(script->get_header_value("Content-Encoding"), each.encoding) << each.accepted;
        EXPECT_EQ(script->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
        EXPECT_EQ(script->get_header_value("Vary"), "Accept-Encoding");
    }
}

TEST(Files, AFileTheClientHoldsIsAnsweredWith304) {
    ServerHarness harness;
    auto client = harness.client();
    for (const std::string path : {"/", "/dist/latest.json"}) {
        auto first = client.Get(path);
        ASSERT_TRUE(first);
        const std::string tag = first->get_header_value("ETag");
        const std::string modified = first->get_header_value("Last-Modified");
        ASSERT_FALSE(tag.empty()) << path;
        ASSERT_NE(modified.find(" GMT"), std::string::npos) << modified;

        const struct {
            httplib::Headers headers;
            int status;
        } cases[] = {
            {{{"If-None-Match", tag}}, 304},
            {{{"If-None-Match", "\"other\", W/" + tag}}, 304},
            {{{"If-None-Match", "\"other\""}}, 200},
            {{{"If-Modified-Since", modified}}, 304},
            {{{"If-Modified-Since", "Thu, 01 Jan 1970 00:00:00 GMT"}}, 200},
            // A tag that does not match wins over a date that would.
            {{{"If-None-Match", "\"other\""}, {"If-Modified-Since", modified}}, 200},
        };
        for (const auto& each : cases) {
            auto again = client.Get(path, each.headers);
            ASSERT_TRUE(again);
            EXPECT_EQ(again->status, each.status) << path << " " << each.headers.begin()->second;
            EXPECT_EQ(again->body.empty(), each.status == 304);
        }
    }
    // HEAD reports the installer's full length of 200,000 bytes without sending a body.
    auto head = client.Head("/dist/latest.dmg");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->get_header_value("Content-Length"), "200000");
    EXPECT_TRUE(head->body.empty());
}

TEST(Files, OnlyAllowedOriginsMayReadTheServiceAnswers) {
    ServerHarness harness;
    auto client = harness.client();
    // The desktop origin is echoed back on service answers, a foreign origin gets no CORS header,
    // and the page itself gets none even for the desktop origin.
    const httplib::Headers desktop{{"Origin", "orvane://localhost"}, {"Authorization", kUserKey}};
    const httplib::Headers stranger{{"Origin", "https://elsewhere.example"},
                                    {"Authorization", kUserKey}};
    const std::string token = "/assemblyai-streaming/v3/token?expires_in_seconds=60";

    auto allowed = client.Get(token, desktop);
    ASSERT_TRUE(allowed);
    EXPECT_EQ(allowed->get_header_value("Access-Control-Allow-Origin"), "orvane://localhost");
    auto refused = client.Get(token, stranger);
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->has_header("Access-Control-Allow-Origin"));
    auto page = client.Get("/", desktop);
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->has_header("Access-Control-Allow-Origin"));

    // A preflight from the allowed origin gets 204 with the permitted methods and headers; one
    // from a foreign origin gets none of them.
    auto preflight = client.Options("/api/pyannote/identify", desktop);
    ASSERT_TRUE(preflight);
    EXPECT_EQ(preflight->status, 204);
    EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Methods"), "GET, POST");
    EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Headers"),
              "Authorization, Content-Type");
    auto strangerPreflight = client.Options("/api/pyannote/identify", stranger);
    ASSERT_TRUE(strangerPreflight);
    EXPECT_FALSE(strangerPreflight->has_header("Access-Control-Allow-Methods"));
}

TEST(Lifecycle, StoppingLetsARequestInProgressFinishAndTakesNoNewOnes) {
    ServerHarness harness;
    // The 600 ms latency keeps the token request in progress; polling until the fake has recorded
    // it makes sure stopping happens while it is being answered.
    harness.streaming.setLatency(600ms);
    auto inProgress = std::async(std::launch::async, [&] { return getToken(harness, kUserKey); });
    while (harness.streaming.requests().empty())
        std::this_thread::sleep_for(10ms);

    harness.stopServer();
    auto finished = inProgress.get();
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->status, 200);
    // After stopping, a new request gets no connection at all, so the result is empty.
    EXPECT_FALSE(getToken(harness, kUserKey));
}

TEST(Lifecycle, AJobWaitEndsWhenTheServerStops) {
    // With a 60 s job limit only stopping can end the wait; four recorded routes mean the upload,
    // the job creation and the first poll are done, so the server is inside its polling loop and
    // must answer 503.
    ServerHarness harness([](ServerConfig& config) { config.jobTimeout = 60s; });
    harness.pyannote.setRunningPolls(1'000'000);
    auto waiting = std::async(std::launch::async, [&] { return postVoiceprint(harness, "audio"); });
    while (routesSeen(harness.pyannote).size() < 4)
        std::this_thread::sleep_for(10ms);
    harness.stopServer();
    auto answer = waiting.get();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 503);
}

}  // namespace
}  // namespace orvane::server::testing
