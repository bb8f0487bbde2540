/*
 * Runs sample texts through detectLanguage and checks the code it returns: "en" for English, "zh"
 * for simplified and traditional Chinese, and an empty string for the other samples, including
 * digits and no text.
 */
#include <gtest/gtest.h>

#include "app/services/language_detection.h"

namespace ls {
namespace {

TEST(LanguageDetectionTest, EnglishChineseAndEverythingElse) {
  struct Row {
    const char* text;
    const char* language;
  };
  for (const Row& row : {
           Row{"The central bank cut rates and the market is pricing in two more cuts this year.", "en"},
           Row{"央行宣布降息，市场预计年内还会再降两次。", "zh"},
           Row{"央行宣佈降息，市場預計年內還會再降兩次。", "zh"},
           Row{"La banque centrale a baissé ses taux et le marché attend deux nouvelles baisses.", ""},
           Row{"Die Zentralbank hat die Zinsen gesenkt und der Markt erwartet weitere Schritte.", ""},
           Row{"日本銀行は金利を引き下げました。市場はさらなる利下げを予想しています。", ""},
           Row{"12345 !!! ---", ""},
           Row{"", ""},
       }) {
    EXPECT_EQ(detectLanguage(row.text), row.language) << row.text;
  }
}

// The loop stops at 528 bytes (22 repeats of 24), so the first 500 characters are English. The 800
// Chinese characters after them would outnumber the English if the whole text counted.
TEST(LanguageDetectionTest, OnlyTheFirstFiveHundredCharactersCount) {
  std::string english;
  while (english.size() < 520) english += "the market and the bank ";
  std::string chinese;
  for (int i = 0; i < 400; ++i) chinese += "市场";
  EXPECT_EQ(detectLanguage(english + chinese), "en");
}

}  // namespace
}  // namespace ls
