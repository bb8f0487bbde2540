#include "core/ai/claude_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/ai/ai_credentials_file.h"
#include "core/ai/claude_config_resolver.h"
#include "core/fs/files.h"
#include "core/log/log.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

namespace stdfs = std::filesystem;

// No credentials file is read unless a test names one.
const AiEnvironment kNoFile = {{"LARKSPAN_DISABLE_LOCAL_AI_CREDENTIALS", "1"}};

AiEnvironment env(std::initializer_list<std::pair<const std::string, std::string>> values) {
  AiEnvironment out(values);
  out.insert(kNoFile.begin(), kNoFile.end());
  return out;
}

TEST(ClaudeConfigTest, CredentialsAndLabels) {
  ClaudeConfig config;
  EXPECT_FALSE(config.isConfigured());
  EXPECT_FALSE(config.hasSecondary());
  EXPECT_FALSE(config.secondaryCredentials());
  config.authToken = " \n";
  config.secondaryApiKey = "\t";
  EXPECT_FALSE(config.isConfigured());
  EXPECT_FALSE(config.hasSecondary());
  config.secondaryAuthToken = "tok";
  ASSERT_TRUE(config.secondaryCredentials());
  EXPECT_EQ(*config.secondaryCredentials(),
            (ClaudeCredentials{"\t", "tok", "glm-5.2", "https://open.bigmodel.cn/api/anthropic"}));
  EXPECT_EQ(config.secondaryProviderLabel(), "open.bigmodel.cn · glm-5.2");

  using Headers = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ((ClaudeCredentials{"key", " tok ", "", ""}.authHeaders()),
            (Headers{{"Authorization", "Bearer tok"}, {"anthropic-version", "2023-06-01"}}));
  EXPECT_EQ((ClaudeCredentials{"key", " ", "", ""}.authHeaders()),
            (Headers{{"x-api-key", "key"}, {"anthropic-version", "2023-06-01"}}));

  EXPECT_EQ(ClaudeConfig::providerLabel("https://api.anthropic.com/v1", " claude "), "api.anthropic.com · claude");
  EXPECT_EQ(ClaudeConfig::providerLabel("not a url", ""), "not a url");
  EXPECT_EQ(ClaudeConfig::providerLabel("http://127.0.0.1:9/x", "  "), "127.0.0.1");
}

TEST(ClaudeConfigResolverTest, StoredThenEnvironmentThenFileThenDefault) {
  ClaudeConfigValues stored;
  stored.apiKey = "  stored-key  ";
  stored.model = "   ";  // blank counts as absent
  stored.secondaryBaseUrl = "ftp://nope";
  ClaudeConfigValues file;
  file.model = "file-model";
  file.authToken = "file-token";
  file.secondaryModel = "file-glm";
  const AiEnvironment environment = env({{"ANTHROPIC_API_KEY", "env-key"},
                                         {"ANTHROPIC_AUTH_TOKEN", " "},
                                         {"ZHIPU_API_KEY", "zhipu"},
                                         {"BIGMODEL_API_KEY", "bigmodel"},
                                         {"ZHIPU_MODEL", "zhipu-model"},
                                         {"ANTHROPIC_BASE_URL", " HTTPS://proxy.example.com/ "}});
  const ClaudeConfig config = ClaudeConfigResolver::resolve(stored, environment, file);
  EXPECT_EQ(config.apiKey, "stored-key");
  EXPECT_EQ(config.authToken, "file-token");
  EXPECT_EQ(config.model, "file-model");
  EXPECT_EQ(config.baseUrl, "HTTPS://proxy.example.com/");
  EXPECT_EQ(config.secondaryApiKey, "zhipu");
  EXPECT_EQ(config.secondaryAuthToken, "");
  EXPECT_EQ(config.secondaryModel, "zhipu-model");
  // An address that is no http(s) URL gives way to the default.
  EXPECT_EQ(config.secondaryBaseUrl, "https://open.bigmodel.cn/api/anthropic");
}

TEST(ClaudeConfigResolverTest, NothingGivenGivesTheDefaults) {
  const ClaudeConfig config = ClaudeConfigResolver::resolve(std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                            std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                            kNoFile);
  EXPECT_EQ(config, (ClaudeConfig{"", "", "claude-opus-4-8", "https://api.anthropic.com", "", "", "glm-5.2",
                                  "https://open.bigmodel.cn/api/anthropic"}));
}

TEST(ClaudeSettingsDraftTest, TheKeysSourceDecidesFieldStatusAndSaving) {
  const ClaudeSettingsDraft initial = ClaudeSettingsDraft::resolve(std::nullopt, std::nullopt, std::nullopt, {});
  EXPECT_EQ(initial, (ClaudeSettingsDraft{"", "claude-opus-4-8", "https://api.anthropic.com",
                                          ClaudeConfigValueSource::missing,
                                          "API Key 未配置。可保存到本地设置，或设置 ANTHROPIC_API_KEY。", false}));
  EXPECT_EQ(initial.apiKeyForSave("  new  ", std::nullopt), "new");
  EXPECT_EQ(initial.apiKeyForSave("  ", std::string("old")), "  ");

  const ClaudeSettingsDraft stored = ClaudeSettingsDraft::resolve(std::string(" key "), std::string(" m "),
                                                                  std::string("javascript:x"), {{"ANTHROPIC_API_KEY", "e"}});
  EXPECT_EQ(stored.apiKeyField, "key");
  EXPECT_EQ(stored.apiKeySource, ClaudeConfigValueSource::stored);
  EXPECT_EQ(stored.statusMessage, "API Key 已保存到本地设置。");
  EXPECT_EQ(stored.modelField, "m");
  EXPECT_EQ(stored.baseUrlField, "https://api.anthropic.com");

  const ClaudeSettingsDraft fromEnvironment = ClaudeSettingsDraft::resolve(
      std::string(" "), std::nullopt, std::nullopt,
      {{"ANTHROPIC_API_KEY", "e"}, {"ANTHROPIC_MODEL", "em"}, {"ANTHROPIC_BASE_URL", "http://localhost:1"}});
  EXPECT_EQ(fromEnvironment.apiKeyField, "");
  EXPECT_EQ(fromEnvironment.apiKeySource, ClaudeConfigValueSource::environment);
  EXPECT_EQ(fromEnvironment.statusMessage, "API Key 由 ANTHROPIC_API_KEY 环境变量提供；不会在设置中显示或保存。");
  EXPECT_TRUE(fromEnvironment.shouldPreserveStoredApiKeyOnSave);
  EXPECT_EQ(fromEnvironment.modelField, "em");
  EXPECT_EQ(fromEnvironment.baseUrlField, "http://localhost:1");
  EXPECT_EQ(fromEnvironment.apiKeyForSave("", std::string(" old ")), "old");
  EXPECT_EQ(fromEnvironment.apiKeyForSave(" ", std::nullopt), "");
  EXPECT_EQ(fromEnvironment.apiKeyForSave(" typed ", std::string("old")), "typed");
}

class AiCredentialsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = setLogSink([this](const LogRecord& record) { lines_.push_back(record.message); });
  }
  void TearDown() override { setLogSink(previous_); }

  stdfs::path write(const stdfs::path& file, const std::string& text) {
    fs::writeFileAtomically(file, text);
    return file;
  }

  test::TempDir dir_;
  LogSink previous_;
  std::vector<std::string> lines_;
};

TEST_F(AiCredentialsFileTest, ReadsBothSections) {
  const auto file = write(dir_ / "c.json", R"({"primary":{"apiKey":"k","baseUrl":"https://p.example"},
                                              "secondary":{"authToken":"t","model":"glm"}})");
  const ClaudeConfigValues values = AiCredentialsFile::load({{"LARKSPAN_AI_CREDENTIALS", file.string()}}, {});
  EXPECT_EQ(values.apiKey, "k");
  EXPECT_EQ(values.baseUrl, "https://p.example");
  EXPECT_EQ(values.secondaryAuthToken, "t");
  EXPECT_EQ(values.secondaryModel, "glm");
  EXPECT_FALSE(values.model);

  // The resolver takes the file after the environment.
  const ClaudeConfig config = ClaudeConfigResolver::resolve(
      ClaudeConfigValues{}, {{"LARKSPAN_AI_CREDENTIALS", file.string()}, {"GLM_MODEL", "env-glm"}});
  EXPECT_EQ(config.apiKey, "k");
  EXPECT_EQ(config.secondaryModel, "env-glm");
}

TEST_F(AiCredentialsFileTest, AnythingButTheExactShapeIsRefusedWhole) {
  for (const char* bad : {"", "[]", "{\"primary\": {\"apiKey\": 5}}", "{\"primary\": \"k\"}",
                          "{\"primary\": {\"apikey\": \"k\"}}", "{\"tertiary\": {}}", "{\"primary\": {}} // note",
                          "{\"primary\": {\"apiKey\": \"k\"}, \"extra\": 1}"}) {
    EXPECT_THROW(AiCredentialsFile::parse(bad), AiCredentialsFileError) << bad;
  }
  const auto file = write(dir_ / "c.json", R"({"primary":{"apiKey":"secret-value","modle":"x"}})");
  EXPECT_EQ(AiCredentialsFile::load({{"LARKSPAN_AI_CREDENTIALS", file.string()}}, {}), ClaudeConfigValues{});
  ASSERT_FALSE(lines_.empty());
  EXPECT_NE(lines_.back().find("unknown key \"modle\""), std::string::npos);
  for (const auto& line : lines_) EXPECT_EQ(line.find("secret-value"), std::string::npos);
}

TEST_F(AiCredentialsFileTest, AFileOthersCanWriteIsIgnored) {
  const auto file = write(dir_ / "c.json", R"({"primary":{"apiKey":"k"}})");
  ::chmod(file.c_str(), 0664);
  EXPECT_EQ(AiCredentialsFile::load({{"LARKSPAN_AI_CREDENTIALS", file.string()}}, {}), ClaudeConfigValues{});
  ASSERT_FALSE(lines_.empty());
  EXPECT_NE(lines_.back().find("other users can write it"), std::string::npos);
  ::chmod(file.c_str(), 0600);
  EXPECT_EQ(AiCredentialsFile::load({{"LARKSPAN_AI_CREDENTIALS", file.string()}}, {}).apiKey, "k");
}

TEST_F(AiCredentialsFileTest, WhereItIsLookedFor) {
  const stdfs::path home = dir_ / "home";
  const stdfs::path project = dir_ / "a" / "b" / "c" / "d";
  fs::createDirectories(project);
  const auto local = write(dir_ / "a" / "local" / "ai-credentials.json", "{}");
  const AiCredentialsFile::Folders folders{home, project};

  // Three parents up from the current folder, not four.
  EXPECT_EQ(AiCredentialsFile::locate({}, folders), local);
  EXPECT_EQ(AiCredentialsFile::locate({}, {home, project / "e"}), std::nullopt);

  const auto inHome = write(home / ".config" / "larkspan" / "ai-credentials.json", "{}");
  EXPECT_EQ(AiCredentialsFile::locate({}, folders), inHome);
  EXPECT_EQ(AiCredentialsFile::locate({{"LARKSPAN_AI_CREDENTIALS", " /named.json "}}, folders), "/named.json");
  for (const char* off : {"1", "true", "YES"}) {
    EXPECT_EQ(AiCredentialsFile::locate({{"LARKSPAN_DISABLE_LOCAL_AI_CREDENTIALS", off}}, folders), std::nullopt);
  }
  for (const char* on : {"0", "false", " ", "off"}) {
    EXPECT_EQ(AiCredentialsFile::locate({{"LARKSPAN_DISABLE_LOCAL_AI_CREDENTIALS", on}}, folders), inHome);
  }
  EXPECT_EQ(AiCredentialsFile::foldersOf({{"HOME", home.string()}}).home, home);
}

}  // namespace
}  // namespace ls
