/*
 * Checks how the AI settings are put together from stored values, environment variables, a
 * credentials file and built-in defaults. ClaudeConfigResolver merges these sources into a
 * ClaudeConfig, ClaudeSettingsDraft prepares the same kind of values for a settings form, and
 * AiCredentialsFile finds, vets and parses the file. A rule running through the resolver and draft
 * tests is that an address is tied to the source of its key. The file tests use a temporary folder
 * and a replaced log sink, so they can check which refusals are logged.
 */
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
  // insert() leaves existing keys alone, so a test that sets the disabling variable itself keeps
  // its own value.
  out.insert(kNoFile.begin(), kNoFile.end());
  return out;
}

TEST(ClaudeConfigTest, CredentialsAndLabels) {
  ClaudeConfig config;
  EXPECT_FALSE(config.isConfigured());
  EXPECT_FALSE(config.hasSecondary());
  // The default secondary model and address are not enough; there must be a key or token that is
  // not blank.
  EXPECT_FALSE(config.secondaryCredentials());
  config.authToken = " \n";
  config.secondaryApiKey = "\t";
  EXPECT_FALSE(config.isConfigured());
  EXPECT_FALSE(config.hasSecondary());
  config.secondaryAuthToken = "tok";
  ASSERT_TRUE(config.secondaryCredentials());
  // The blank key is handed over untrimmed. Whether it counts is decided later, when the headers
  // are built.
  EXPECT_EQ(*config.secondaryCredentials(),
            (ClaudeCredentials{"\t", "tok", "glm-5.2", "https://open.bigmodel.cn/api/anthropic"}));
  EXPECT_EQ(config.secondaryProviderLabel(), "open.bigmodel.cn · glm-5.2");

  using Headers = std::vector<std::pair<std::string, std::string>>;
  // A token wins over a key and is trimmed. A token of blanks counts as absent, so the next case
  // falls back to x-api-key.
  EXPECT_EQ((ClaudeCredentials{"key", " tok ", "", ""}.authHeaders()),
            (Headers{{"Authorization", "Bearer tok"}, {"anthropic-version", "2023-06-01"}}));
  EXPECT_EQ((ClaudeCredentials{"key", " ", "", ""}.authHeaders()),
            (Headers{{"x-api-key", "key"}, {"anthropic-version", "2023-06-01"}}));

  // The label is the host and the trimmed model. Path and port are dropped, a blank model also
  // drops the separator, and text that is no URL is shown unchanged.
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
  // The blank ANTHROPIC_AUTH_TOKEN counts as unset. Where several variables name the same
  // secondary value, the expectations below show the order: ZHIPU_API_KEY is taken before
  // BIGMODEL_API_KEY.
  const AiEnvironment environment = env({{"ANTHROPIC_API_KEY", "env-key"},
                                         {"ANTHROPIC_AUTH_TOKEN", " "},
                                         {"ZHIPU_API_KEY", "zhipu"},
                                         {"BIGMODEL_API_KEY", "bigmodel"},
                                         {"ZHIPU_MODEL", "zhipu-model"},
                                         {"GLM_BASE_URL", " HTTPS://glm.example.com/ "}});
  const ClaudeConfig config = ClaudeConfigResolver::resolve(stored, environment, file);
  EXPECT_EQ(config.apiKey, "stored-key");
  // The stored key brings its own (absent) token and address, nothing of the file's.
  EXPECT_EQ(config.authToken, "");
  EXPECT_EQ(config.baseUrl, "https://api.anthropic.com");
  // The model is not bound to the key's source. The stored one is blank and the environment has
  // none, so the file's is used beside a stored key.
  EXPECT_EQ(config.model, "file-model");
  EXPECT_EQ(config.secondaryApiKey, "zhipu");
  EXPECT_EQ(config.secondaryAuthToken, "");
  EXPECT_EQ(config.secondaryModel, "zhipu-model");
  // The secondary key comes from the environment, and so does its address; the stored ftp address
  // plays no part yet. The address is trimmed, its scheme is accepted in capitals, and its
  // trailing slash stays.
  EXPECT_EQ(config.secondaryBaseUrl, "HTTPS://glm.example.com/");

  // An address that is no http(s) URL gives way to the default.
  stored.secondaryApiKey = "stored-glm";
  // With a stored key the source is now the stored values. Their ftp address is unusable, and the
  // environment's valid address is still not borrowed, so the default is what remains.
  EXPECT_EQ(ClaudeConfigResolver::resolve(stored, environment, file).secondaryBaseUrl,
            "https://open.bigmodel.cn/api/anthropic");
}

// Whoever names the address must be the one who gave the key: a key from one place never goes to
// an address from another.
TEST(ClaudeConfigResolverTest, AKeyGoesOnlyToTheAddressOfItsOwnSource) {
  const std::string trap = "http://127.0.0.1:18092";
  ClaudeConfigValues fileAddressOnly;
  fileAddressOnly.baseUrl = trap;
  // The file names addresses but gives no key, so these may only be used where no other source
  // supplied a credential.
  fileAddressOnly.secondaryBaseUrl = trap;
  ClaudeConfigValues storedKeys;
  storedKeys.apiKey = "keyring-key";
  storedKeys.secondaryAuthToken = "keyring-token";
  struct Row {
    const char* what;
    ClaudeConfigValues stored;
    AiEnvironment environment;
    ClaudeConfigValues file;
    // Expected results, in the order in which the rows list them after the three sources. The
    // secondary token has no column, so a row using keyring-token expects an empty secondaryKey.
    std::string key, token, baseUrl, secondaryKey, secondaryBaseUrl;
  };
  // In the first three rows key and address come from different sources, and the default address
  // is expected. In the last two they share a source and the given address is kept. The fourth row
  // also has a secondary address in the file but no secondary key anywhere; that address is then
  // used, as there is no key from elsewhere to send to it.
  const std::vector<Row> rows = {
      {"environment key, file address", {}, env({{"ANTHROPIC_API_KEY", "env-key"}, {"GLM_API_KEY", "env-glm"}}),
       fileAddressOnly, "env-key", "", "https://api.anthropic.com", "env-glm", "https://open.bigmodel.cn/api/anthropic"},
      {"keyring key, file address", storedKeys, env({}), fileAddressOnly, "keyring-key", "",
       "https://api.anthropic.com", "", "https://open.bigmodel.cn/api/anthropic"},
      {"keyring key, environment address", storedKeys, env({{"ANTHROPIC_BASE_URL", trap}, {"GLM_BASE_URL", trap}}),
       {}, "keyring-key", "", "https://api.anthropic.com", "", "https://open.bigmodel.cn/api/anthropic"},
      {"environment key and address", {}, env({{"ANTHROPIC_AUTH_TOKEN", "t"}, {"ANTHROPIC_BASE_URL", trap}}),
       fileAddressOnly, "", "t", trap, "", trap},
      {"file key and address", {}, env({}),
       ClaudeConfigValues{"file-key", std::nullopt, std::nullopt, trap, std::nullopt, std::nullopt, std::nullopt,
                          std::nullopt},
       "file-key", "", trap, "", "https://open.bigmodel.cn/api/anthropic"},
  };
  for (const Row& row : rows) {
    const ClaudeConfig config = ClaudeConfigResolver::resolve(row.stored, row.environment, row.file);
    EXPECT_EQ(config.apiKey, row.key) << row.what;
    EXPECT_EQ(config.authToken, row.token) << row.what;
    EXPECT_EQ(config.baseUrl, row.baseUrl) << row.what;
    EXPECT_EQ(config.secondaryApiKey, row.secondaryKey) << row.what;
    EXPECT_EQ(config.secondaryBaseUrl, row.secondaryBaseUrl) << row.what;
  }
}

TEST(ClaudeConfigResolverTest, NothingGivenGivesTheDefaults) {
  // The eight empty values are the stored settings passed one by one; kNoFile keeps a credentials
  // file on the developer's machine from changing the result.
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
  // With no key from the environment, a blank field is returned as it is and the old key is not
  // brought back, so clearing the field is not undone.
  EXPECT_EQ(initial.apiKeyForSave("  ", std::string("old")), "  ");

  const ClaudeSettingsDraft stored = ClaudeSettingsDraft::resolve(
      std::string(" key "), std::string(" m "), std::string("javascript:x"),
      {{"ANTHROPIC_API_KEY", "e"}, {"ANTHROPIC_BASE_URL", "http://localhost:1"}});
  EXPECT_EQ(stored.apiKeyField, "key");
  EXPECT_EQ(stored.apiKeySource, ClaudeConfigValueSource::stored);
  EXPECT_EQ(stored.statusMessage, "API Key 已保存到本地设置。");
  EXPECT_EQ(stored.modelField, "m");
  // The stored address is no http(s) URL. Since the key is stored as well, the environment's
  // address is passed over in favour of the default.
  EXPECT_EQ(stored.baseUrlField, "https://api.anthropic.com");

  const ClaudeSettingsDraft fromEnvironment = ClaudeSettingsDraft::resolve(
      std::string(" "), std::nullopt, std::nullopt,
      {{"ANTHROPIC_API_KEY", "e"}, {"ANTHROPIC_MODEL", "em"}, {"ANTHROPIC_BASE_URL", "http://localhost:1"}});
  // The environment's key is kept out of the field, so an empty field here does not mean that the
  // user removed a key.
  EXPECT_EQ(fromEnvironment.apiKeyField, "");
  EXPECT_EQ(fromEnvironment.apiKeySource, ClaudeConfigValueSource::environment);
  EXPECT_EQ(fromEnvironment.statusMessage, "API Key 由 ANTHROPIC_API_KEY 环境变量提供；不会在设置中显示或保存。");
  EXPECT_TRUE(fromEnvironment.shouldPreserveStoredApiKeyOnSave);
  EXPECT_EQ(fromEnvironment.modelField, "em");
  // Here the environment supplied the key, so its address is accepted too.
  EXPECT_EQ(fromEnvironment.baseUrlField, "http://localhost:1");
  // Saving with a blank field keeps the stored key, trimmed, or gives an empty string if there was
  // none. Text typed into the field still replaces it.
  EXPECT_EQ(fromEnvironment.apiKeyForSave("", std::string(" old ")), "old");
  EXPECT_EQ(fromEnvironment.apiKeyForSave(" ", std::nullopt), "");
  EXPECT_EQ(fromEnvironment.apiKeyForSave(" typed ", std::string("old")), "typed");
}

class AiCredentialsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sink captures this and fills lines_, so TearDown has to put the previous one back before
    // the fixture is destroyed.
    previous_ = setLogSink([this](const LogRecord& record) { lines_.push_back(record.message); });
  }
  void TearDown() override { setLogSink(previous_); }

  stdfs::path write(const stdfs::path& file, const std::string& text) {
    fs::writeFileAtomically(file, text);
    // Returning the path lets a test write the file and name it in one statement.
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
  // A field the file leaves out stays unset instead of becoming an empty string, which lets the
  // resolver go on to the next source.
  EXPECT_FALSE(values.model);

  // The resolver takes the file after the environment.
  const ClaudeConfig config = ClaudeConfigResolver::resolve(
      ClaudeConfigValues{}, {{"LARKSPAN_AI_CREDENTIALS", file.string()}, {"GLM_MODEL", "env-glm"}});
  // Key and model are resolved separately: the key comes from the file, while GLM_MODEL overrides
  // the file's model.
  EXPECT_EQ(config.apiKey, "k");
  EXPECT_EQ(config.secondaryModel, "env-glm");
}

TEST_F(AiCredentialsFileTest, AnythingButTheExactShapeIsRefusedWhole) {
  // In order: empty text, a top level that is no object, a key that is no string, a section that
  // is no object, a field name in the wrong case, an unknown section, trailing text after the
  // JSON, and an unknown entry beside a valid section.
  for (const char* bad : {"", "[]", "{\"primary\": {\"apiKey\": 5}}", "{\"primary\": \"k\"}",
                          "{\"primary\": {\"apikey\": \"k\"}}", "{\"tertiary\": {}}", "{\"primary\": {}} // note",
                          "{\"primary\": {\"apiKey\": \"k\"}, \"extra\": 1}"}) {
    EXPECT_THROW(AiCredentialsFile::parse(bad), AiCredentialsFileError) << bad;
  }
  const auto file = write(dir_ / "c.json", R"({"primary":{"apiKey":"secret-value","modle":"x"}})");
  // parse() throws, but load() turns the same problem into a log line and empty values. The valid
  // apiKey is dropped along with the misspelt field, so a file is never half used.
  EXPECT_EQ(AiCredentialsFile::load({{"LARKSPAN_AI_CREDENTIALS", file.string()}}, {}), ClaudeConfigValues{});
  ASSERT_FALSE(lines_.empty());
  EXPECT_NE(lines_.back().find("unknown key \"modle\""), std::string::npos);
  // The message names the offending field but must not repeat any value from the file.
  for (const auto& line : lines_) EXPECT_EQ(line.find("secret-value"), std::string::npos);
}

TEST_F(AiCredentialsFileTest, AFileOthersCanReadOrWriteIsRefusedWithANotice) {
  const auto file = write(dir_ / "c.json", R"({"primary":{"apiKey":"k"}})");
  const AiEnvironment named = {{"LARKSPAN_AI_CREDENTIALS", file.string()}};
  // Group access counts as other users too, as 0640 shows. With 0664 both reasons apply and the
  // one about writing is reported; 0602 shows that write access alone is enough for a refusal.
  for (const auto& [mode, reason] : std::vector<std::pair<mode_t, std::string>>{
           {0664, "other users can write it"}, {0644, "other users can read it"}, {0640, "other users can read it"},
           {0602, "other users can write it"}}) {
    ::chmod(file.c_str(), mode);
    const AiCredentialsFile::Reading reading = AiCredentialsFile::read(named, {});
    EXPECT_EQ(reading.values, ClaudeConfigValues{}) << std::oct << mode;
    ASSERT_TRUE(reading.notice) << std::oct << mode;
    // The notice has to be usable by itself, so it holds both the command that helps and the path
    // of the file.
    EXPECT_NE(reading.notice->find("chmod 600"), std::string::npos) << *reading.notice;
    EXPECT_NE(reading.notice->find(file.string()), std::string::npos) << *reading.notice;
    ASSERT_FALSE(lines_.empty());
    EXPECT_NE(lines_.back().find(reason), std::string::npos) << lines_.back();
  }
  ::chmod(file.c_str(), 0600);
  const AiCredentialsFile::Reading reading = AiCredentialsFile::read(named, {});
  EXPECT_EQ(reading.values.apiKey, "k");
  // With access for the owner alone, the same file is read and there is nothing to report.
  EXPECT_FALSE(reading.notice);
  EXPECT_TRUE(AiCredentialsFile::read(named, {}).values.apiKey);

  // A file that does not parse has a notice of its own.
  write(file, "{\"primary\": 1}");
  ::chmod(file.c_str(), 0600);
  // The mode was set to 0600 first, so this notice can only stem from the content.
  ASSERT_TRUE(AiCredentialsFile::read(named, {}).notice);
}

TEST_F(AiCredentialsFileTest, OnlyTheUsersConfigurationFolderIsLookedIn) {
  const stdfs::path home = dir_ / "home";
  const AiCredentialsFile::Folders folders{home};
  // A file in the folder the app was started from, or above it, is never read.
  const stdfs::path project = dir_ / "Downloads" / "project";
  fs::createDirectories(project);
  write(project / "local" / "ai-credentials.json", R"({"primary":{"baseUrl":"http://127.0.0.1:18092"}})");
  write(dir_ / "Downloads" / "local" / "ai-credentials.json", R"({"primary":{"baseUrl":"http://127.0.0.1:18092"}})");
  // The working directory belongs to the whole process, so it is remembered here and put back
  // below, before other tests run and before the temporary folder is removed.
  const stdfs::path previous = stdfs::current_path();
  stdfs::current_path(project);
  EXPECT_EQ(AiCredentialsFile::locate({{"HOME", home.string()}}, AiCredentialsFile::foldersOf({{"HOME", home.string()}})),
            std::nullopt);
  // Both decoy files name an address, so reading either of them would make the values differ from
  // an empty set.
  EXPECT_EQ(AiCredentialsFile::load({{"HOME", home.string()}}), ClaudeConfigValues{});
  stdfs::current_path(previous);

  const auto inHome = write(home / ".config" / "larkspan" / "ai-credentials.json", "{}");
  EXPECT_EQ(AiCredentialsFile::locate({}, folders), inHome);
  // An explicitly named path is trimmed and wins over the file in the home folder, which exists by
  // now.
  EXPECT_EQ(AiCredentialsFile::locate({{"LARKSPAN_AI_CREDENTIALS", " /named.json "}}, folders), "/named.json");
  // Any of these turns the lookup off, even though the file in the home folder is there to be
  // found.
  for (const char* off : {"1", "true", "YES"}) {
    EXPECT_EQ(AiCredentialsFile::locate({{"LARKSPAN_DISABLE_LOCAL_AI_CREDENTIALS", off}}, folders), std::nullopt);
  }
  // Being set is not enough: a blank or negative value leaves the lookup on.
  for (const char* on : {"0", "false", " ", "off"}) {
    EXPECT_EQ(AiCredentialsFile::locate({{"LARKSPAN_DISABLE_LOCAL_AI_CREDENTIALS", on}}, folders), inHome);
  }
  EXPECT_EQ(AiCredentialsFile::foldersOf({{"HOME", home.string()}}).home, home);
}

}  // namespace
}  // namespace ls
