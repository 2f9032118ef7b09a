/*
 * Builds a ServerConfig in three layers: the struct's defaults, then an optional JSON file, then
 * environment variables, each overwriting what came before. One table pairs each setting's file
 * key and environment variable with a function that parses a text value into its field, so both
 * sources get the same checks. File integers are turned into text first. Upstream addresses are
 * checked once, after both sources, so each is judged by its final value.
 */
#include "MakerServer/ServerConfig.hpp"

#include <charconv>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "MakerServer/UpstreamClient.hpp"

// The POSIX process environment: a null-terminated array of "NAME=value" strings, read by
// processEnvironment.
extern char** environ;

namespace orvane::server {
namespace {

using Json = nlohmann::json;

// The file's content, or nothing when it cannot be read.
std::optional<std::string> readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// from_chars accepts no leading spaces or '+', so " 8" and "+8" fail. "12ab" fails because parsing
// stops before the end, "" fails outright, and a value beyond long long gives result_out_of_range,
// also an error.
Result<long long, std::string> parseWhole(const std::string& text, const std::string& name) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return name + " is not a whole number: \"" + text + "\"";
    return value;
}

// One setting: its key in the file, its environment variable, and how a text value is stored.
struct Setting {
    // Null when the setting can come only from the environment; applyFile skips such entries when
    // matching keys.
    const char* key;
    const char* variable;
    std::function<Status<std::string>(ServerConfig&, const std::string&)> apply;
};

std::function<Status<std::string>(ServerConfig&, const std::string&)> text(
    std::string ServerConfig::*field) {
    return [field](ServerConfig& config, const std::string& value) -> Status<std::string> {
        config.*field = value;
        return {};
    };
}

// A whole number within [lowest, highest], or an error naming the setting.
Result<long long, std::string> parseInRange(const std::string& text, const char* name,
                                            long long lowest, long long highest) {
    auto parsed = parseWhole(text, name);
    if (!parsed)
        return parsed.error();
    if (parsed.value() < lowest || parsed.value() > highest) {
        return std::string(name) + " must lie between " + std::to_string(lowest) + " and " +
               std::to_string(highest);
    }
    return parsed.value();
}

// The range is checked before the cast. E.g. listen_port "70000" fails the 0..65535 check, and
// listenPort keeps its earlier value.
template <typename Number>
std::function<Status<std::string>(ServerConfig&, const std::string&)> number(
    Number ServerConfig::*field, const char* name, long long lowest, long long highest) {
    return [=](ServerConfig& config, const std::string& value) -> Status<std::string> {
        auto parsed = parseInRange(value, name, lowest, highest);
        if (!parsed)
            return parsed.error();
        config.*field = static_cast<Number>(parsed.value());
        return {};
    };
}

// Like number, but the whole number is taken as milliseconds. E.g. upstream_timeout_ms "5000"
// becomes 5 s, and "50" is refused as below 100.
std::function<Status<std::string>(ServerConfig&, const std::string&)> duration(
    std::chrono::milliseconds ServerConfig::*field, const char* name, long long lowest,
    long long highest) {
    return [=](ServerConfig& config, const std::string& value) -> Status<std::string> {
        auto parsed = parseInRange(value, name, lowest, highest);
        if (!parsed)
            return parsed.error();
        config.*field = std::chrono::milliseconds(parsed.value());
        return {};
    };
}

// Built once, on the first call. The environment pass walks this table in order, and
// ORVANE_PYANNOTE_API_KEY_FILE comes before ORVANE_PYANNOTE_API_KEY, so when both are set the
// directly given key wins.
const std::vector<Setting>& settings() {
    static const std::vector<Setting> all{
        {"listen_host", "ORVANE_SERVER_HOST", text(&ServerConfig::listenHost)},
        {"listen_port", "ORVANE_SERVER_PORT",
         number(&ServerConfig::listenPort, "listen_port", 0, 65535)},
        {"ui_dir", "ORVANE_SERVER_UI_DIR", text(&ServerConfig::uiDir)},
        {"dist_dir", "ORVANE_SERVER_DIST_DIR", text(&ServerConfig::distDir)},
        {"streaming_token_url", "ORVANE_STREAMING_TOKEN_URL",
         text(&ServerConfig::streamingTokenUrl)},
        {"pyannote_url", "ORVANE_PYANNOTE_URL", text(&ServerConfig::pyannoteUrl)},
        {"pyannote_api_key_file", "ORVANE_PYANNOTE_API_KEY_FILE",
         [](ServerConfig& config, const std::string& path) -> Status<std::string> {
             // The key is read from the file at load time and stored in pyannoteApiKey; the path
             // itself is not kept.
             auto key = readWholeFile(path);
             if (!key)
                 return "cannot read pyannote_api_key_file " + path;
             std::string& value = *key;
             // Trailing newlines, carriage returns and spaces are dropped, so a key file saved
             // with a final line break yields just the key.
             while (!value.empty() &&
                    (value.back() == '\n' || value.back() == '\r' || value.back() == ' '))
                 value.pop_back();
             config.pyannoteApiKey = value;
             return {};
         }},
        {nullptr, "ORVANE_PYANNOTE_API_KEY", text(&ServerConfig::pyannoteApiKey)},
        {"ca_cert_file", "ORVANE_SERVER_CA_CERT_FILE", text(&ServerConfig::caCertFile)},
        {"transcription_api_url", "ORVANE_TRANSCRIPTION_API_URL",
         text(&ServerConfig::transcriptionRestUrl)},
        {"transcription_streaming_url", "ORVANE_TRANSCRIPTION_STREAMING_URL",
         text(&ServerConfig::transcriptionStreamingUrl)},
        {"allowed_origins", "ORVANE_SERVER_ALLOWED_ORIGINS",
         [](ServerConfig& config, const std::string& list) -> Status<std::string> {
             // Cleared first, so a later source replaces the list instead of adding to it, and an
             // empty value leaves no allowed origins.
             config.allowedOrigins.clear();
             std::stringstream entries(list);
             for (std::string origin; std::getline(entries, origin, ',');) {
                 // Trims spaces at both ends. An all-space entry is emptied by the first erase,
                 // the second becomes erase(0), and the entry is skipped. E.g. "a, b,,c" gives a,
                 // b and c.
                 origin.erase(0, origin.find_first_not_of(' '));
                 origin.erase(origin.find_last_not_of(' ') + 1);
                 if (!origin.empty())
                     config.allowedOrigins.push_back(origin);
             }
             return {};
         }},
        {"max_body_bytes", "ORVANE_SERVER_MAX_BODY_BYTES",
         number(&ServerConfig::maxBodyBytes, "max_body_bytes", 1024, 1LL << 40)},
        {"threads", "ORVANE_SERVER_THREADS", number(&ServerConfig::threads, "threads", 2, 4096)},
        {"upstream_timeout_ms", "ORVANE_SERVER_UPSTREAM_TIMEOUT_MS",
         duration(&ServerConfig::upstreamTimeout, "upstream_timeout_ms", 100, 600'000)},
        {"job_poll_interval_ms", "ORVANE_SERVER_JOB_POLL_INTERVAL_MS",
         duration(&ServerConfig::jobPollInterval, "job_poll_interval_ms", 10, 60'000)},
        {"job_timeout_ms", "ORVANE_SERVER_JOB_TIMEOUT_MS",
         duration(&ServerConfig::jobTimeout, "job_timeout_ms", 100, 3'600'000)},
        {"header_timeout_ms", "ORVANE_SERVER_HEADER_TIMEOUT_MS",
         duration(&ServerConfig::headerTimeout, "header_timeout_ms", 100, 600'000)},
        {"body_timeout_ms", "ORVANE_SERVER_BODY_TIMEOUT_MS",
         duration(&ServerConfig::bodyTimeout, "body_timeout_ms", 100, 600'000)},
        {"idle_timeout_ms", "ORVANE_SERVER_IDLE_TIMEOUT_MS",
         duration(&ServerConfig::idleTimeout, "idle_timeout_ms", 100, 3'600'000)},
        {"max_connections_per_address", "ORVANE_SERVER_MAX_CONNECTIONS_PER_ADDRESS",
         number(&ServerConfig::connectionsPerAddress, "max_connections_per_address", 0, 1'000'000)},
    };
    return all;
}

Status<std::string> applyFile(ServerConfig& config, const std::string& path) {
    auto content = readWholeFile(path);
    if (!content)
        return "cannot read configuration file " + path;
    Json document = Json::parse(*content, nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return "configuration file " + path + " is not a JSON object";
    // nlohmann::json keeps object keys sorted by default, so file settings are applied in key
    // order, not in the order written. The first failing key stops the load.
    for (const auto& [key, value] : document.items()) {
        const Setting* setting = nullptr;
        // A linear scan of the table. No match means an unknown key, which is an error rather than
        // being ignored.
        for (const Setting& candidate : settings()) {
            if (candidate.key != nullptr && key == candidate.key)
                setting = &candidate;
        }
        if (setting == nullptr)
            return "configuration file " + path + ": unknown key \"" + key + "\"";
        std::string textValue;
        // Integers are rendered back to text, e.g. 8080 becomes "8080", so the same parser checks
        // them. Floats, booleans, null, arrays and objects are refused.
        if (value.is_string())
            textValue = value.get<std::string>();
        else if (value.is_number_integer())
            textValue = value.dump();
        else
            return "configuration file " + path + ": \"" + key + "\" must be a string or a number";
        if (auto applied = setting->apply(config, textValue); !applied)
            return applied.error();
    }
    return {};
}

// Checks the three https-style upstreams with parseUpstreamAddress, and checks only the scheme
// prefix of the streaming address. ui_dir, dist_dir and ca_cert_file are not checked here.
Status<std::string> checkAddresses(const ServerConfig& config) {
    const std::pair<const char*, const std::string*> upstreams[] = {
        {"streaming_token_url", &config.streamingTokenUrl},
        {"pyannote_url", &config.pyannoteUrl},
        {"transcription_api_url", &config.transcriptionRestUrl},
    };
    for (const auto& [name, address] : upstreams) {
        if (auto parsed = parseUpstreamAddress(*address); !parsed)
            return std::string(name) + ": " + parsed.error();
    }
    const std::string& streaming = config.transcriptionStreamingUrl;
    if (streaming.rfind("wss://", 0) != 0 && streaming.rfind("ws://", 0) != 0)
        return "transcription_streaming_url is not a ws/wss address: \"" + streaming + "\"";
    return {};
}

}  // namespace

Result<ServerConfig, std::string> loadServerConfig(const std::string& configPath,
                                                   const Environment& environment) {
    ServerConfig config;
    if (!configPath.empty()) {
        if (auto applied = applyFile(config, configPath); !applied)
            return applied.error();
    }
    // Variables are looked up in table order and overwrite whatever the file set. An error is
    // prefixed with the variable's name; file errors already name the file.
    for (const Setting& setting : settings()) {
        const auto found = environment.find(setting.variable);
        if (found == environment.end())
            continue;
        if (auto applied = setting.apply(config, found->second); !applied)
            return std::string(setting.variable) + ": " + applied.error();
    }
    if (auto checked = checkAddresses(config); !checked)
        return checked.error();
    return config;
}

Environment processEnvironment() {
    Environment environment;
    // Splits at the first '=', so a value may itself contain '='. Entries without '=' are skipped,
    // and emplace keeps the first of two entries with the same name.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string line(*entry);
        const auto equals = line.find('=');
        if (equals != std::string::npos)
            environment.emplace(line.substr(0, equals), line.substr(equals + 1));
    }
    return environment;
}

}  // namespace orvane::server
