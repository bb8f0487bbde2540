// Features of the system's SQLite that later code relies on.
#include <gtest/gtest.h>

#include "core/db/connection.h"

namespace ls {
namespace {

TEST(SqliteFeaturesTest, MathFunctionsAreBuiltIn) {
  Connection db(":memory:");
  // Dividing by 1500.0 keeps the fraction: 1501 / 1500.0 is just above 1 and rounds up to 2, where
  // integer division would give 1. One character gives 1 and 3001 give 3.
  const std::pair<int, int> cases[] = {{1, 1}, {1500, 1}, {1501, 2}, {3001, 3}};
  for (const auto& [characters, pages] : cases) {
    SCOPED_TRACE(characters);
    EXPECT_EQ(db.fetchScalar<int>("SELECT MAX(1, CAST(CEIL(? / 1500.0) AS INTEGER))", {characters}),
              pages);
  }
  EXPECT_DOUBLE_EQ(db.fetchScalar<double>("SELECT CEIL(1.2)").value_or(0), 2.0);
}

TEST(SqliteFeaturesTest, Fts5HasTheTrigramTokenizer) {
  Connection db(":memory:");
  // The trigram tokenizer indexes runs of three characters, so text without spaces and the inside
  // of words can be searched.
  db.execute("CREATE VIRTUAL TABLE chunks USING fts5(body, tokenize = 'trigram')");
  for (const char* body : {"本地优先的阅读应用", "Reading locally first", "nothing here"})
    db.execute("INSERT INTO chunks (body) VALUES (?)", {body});
  const auto matches = [&](const char* query) {
    return db.fetchColumn<std::string>("SELECT body FROM chunks WHERE chunks MATCH ? ORDER BY rowid",
                                       {query});
  };
  // The inner double quotes make the query an FTS5 phrase. Three characters is the shortest text a
  // trigram index can match.
  EXPECT_EQ(matches("\"阅读应\""), (std::vector<std::string>{"本地优先的阅读应用"}));
  EXPECT_EQ(matches("\"cally\""), (std::vector<std::string>{"Reading locally first"}));
  EXPECT_TRUE(matches("\"absent\"").empty());
}

}  // namespace
}  // namespace ls
