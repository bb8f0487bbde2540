/*
 * Seeds an article store with a fixed set of Chinese samples, in states that fill the inbox, the
 * completed tab and the removed tab. The rows of a constant table are turned into create inputs
 * and stored one after another. Two of the stored articles are then moved on to their final states
 * by position, so the order of the table is part of the contract.
 */
#include "screenshots/shell_sample_library.h"

#include <string>

#include "core/text/text.h"

using namespace ::ls::text;  // the text measures

namespace ls {
namespace {

struct Sample {
  const char* title;
  const char* url;
  const char* content;
  bool needsReview = false;
  // As the scoring would have left it, so that the inbox shows both of its recommendation sections.
  double valueScore = 0;
};

// Rows are picked by position: index 5 is completed and index 6 archived after seeding, and the
// screenshots open the first one. A row inserted before these shifts the roles, so new rows belong
// at the end. Rows that stop after the content take the defaults, no review and a score of 0.
const Sample kSamples[] = {
    {"慢读的价值：在信息洪流中保留一块安静的地方", "https://www.example.com/slow-reading",
     "我们每天接触的信息比过去任何时代都多，但真正留下来的却越来越少。\n"
     "慢读并不是读得少，而是给每一篇值得的文章完整的注意力：读完它，记下触动你的句子，再把它和已有的想法连起来。\n"
     "一个好的阅读工具应当退到后面，让文字本身站在前面。没有闪烁的提醒，没有无尽的推荐，只有你和正在读的这一篇。\n"
     "当你合上一篇文章时，问问自己：它改变了我的什么看法？如果答案是肯定的，这次阅读就是值得的。", false, 78},
    {"如何建立一个可持续的个人知识库", "https://notes.example.org/knowledge-base",
     "知识库的价值不在于收藏了多少，而在于能否在需要的时候找到并用上。\n"
     "从小处开始：每读完一篇文章，只写下一两句自己的话。日积月累，这些句子会自然地连成网络。\n"
     "定期回顾同样重要。每周花半小时重读摘抄，你会惊讶于那些被遗忘的好想法。", false, 64},
    {"城市里的二十四节气：立冬之后", "https://mp.weixin.qq.com/s/sample-solar-terms",
     "立冬一过，北方的清晨开始有了霜。菜市场里的白菜堆成小山，人们忙着为冬天做准备。\n"
     "节气并不只属于农田。在城市里，它提醒我们留意季节的细微变化：窗外的光线、空气的味道、街角那棵银杏的颜色。", false, 41},
    {"从零开始理解大语言模型的上下文窗口", "https://blog.example.net/context-window",
     "上下文窗口决定了模型一次能“看见”多少文字。窗口越大，模型越能把握长文的整体结构。\n"
     "但更大的窗口也意味着更高的计算成本。工程上的取舍，往往比参数规模更能决定一个系统是否好用。", true, 22},
    {"一间书店的三十年", "https://www.example.com/bookstore-30-years",
     "老板说，书店最难的不是卖书，而是留住那些愿意在书架前站上一个下午的人。\n"
     "三十年里，店里换过四次招牌，却从来没有换过那张靠窗的旧木桌。", false, 15},
    {"写作是思考的延伸", "https://essays.example.com/writing-is-thinking",
     "很多时候，我们以为自己想清楚了，直到动笔才发现逻辑处处是洞。\n"
     "写作迫使我们把模糊的直觉变成清晰的句子，这个过程本身就是思考。"},
    {"周末读什么：五本关于时间的书", "https://www.example.com/books-about-time",
     "时间是最公平的资源，也是最难管理的资源。这五本书从物理、历史和日常生活三个角度讨论时间。"},
};

ArticleStore::CreateInput inputFor(const std::string& title, const std::string& url, const std::string& content,
                                   bool needsReview, double valueScore = 0) {
  ArticleStore::CreateInput input;
  input.title = title;
  input.sourceUrl = url;
  input.sourceUrlDedup = url;
  input.content = content;
  // Counted in graphemes, not bytes: "慢读" counts as 2, although it takes 6 bytes in UTF-8. The
  // same figure stands in for the word count.
  input.characterCount = static_cast<std::int64_t>(graphemeCount(content));
  input.wordCount = input.characterCount;
  input.valueScore = valueScore;
  if (needsReview) {
    input.qualityStatus = ImportQualityStatus::needsReview;
    input.importWarnings = {ImportWarning::shortText};
  }
  return input;
}

}  // namespace

std::vector<Article> seedShellSampleLibrary(const ArticleStore& store) {
  std::vector<Article> stored;
  for (const Sample& sample : kSamples) {
    stored.push_back(store.create(inputFor(sample.title, sample.url, sample.content, sample.needsReview, sample.valueScore)));
  }
  // One finished and one removed, so that every tab has something.
  stored[5] = store.complete(stored[5].id);
  // The returned article replaces the copy in the vector, so the caller sees the state after the
  // move and not the one from creation.
  stored[6] = store.archive(stored[6].id);
  return stored;
}

}  // namespace ls
