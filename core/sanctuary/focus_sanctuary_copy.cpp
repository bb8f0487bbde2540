/*
 * Supplies the short lines shown around a reading round, either picked from fixed pools or
 * requested from a language model through the two prompt functions. The free functions settle on a
 * seed, the shared local provider uses it to pick a line, and render fills in the creature and
 * habitat names. Without a seed from the caller, one is hashed from the creature's id and name, so
 * the same creature gets the same line for a given moment each time.
 */
#include "core/sanctuary/focus_sanctuary_copy.h"

#include "core/json/json.h"
#include "core/text/text.h"

namespace ls {
namespace {

constexpr RawValues<FocusCopyReason, 4> kReason{{{
    {FocusCopyReason::appLostFocus, "appLostFocus"},
    {FocusCopyReason::windowLeftFullscreen, "windowLeftFullscreen"},
    {FocusCopyReason::windowClosed, "windowClosed"},
    {FocusCopyReason::appHidden, "appHidden"},
}}};

constexpr RawValues<FocusCopyMoment, 3> kMoment{{{
    {FocusCopyMoment::completion, "completion"},
    {FocusCopyMoment::failure, "failure"},
    {FocusCopyMoment::adoption, "adoption"},
}}};

// Returns a reference into the pool, or to a static empty string when the pool is empty, which
// also avoids a division by zero below.
const std::string& pick(const std::vector<std::string>& pool, std::int64_t seed) {
  static const std::string empty;
  if (pool.empty()) return empty;
  const auto n = static_cast<std::int64_t>(pool.size());
  // The % operator keeps the sign of the seed, so the second step lifts negative results into
  // range: with 8 lines, seed -3 gives -3, then 5, then 5, while seed 10 gives 2, then 10, then 2.
  return pool[static_cast<std::size_t>(((seed % n) + n) % n)];
}

// An absent or blank habitat name becomes 森林, so sentences built around the habitat never have a
// gap.
std::string habitatText(const FocusCopyContext& context) {
  if (context.habitatName) {
    std::string trimmed = text::trimWhitespace(*context.habitatName);
    if (!trimmed.empty()) return trimmed;
  }
  return "森林";
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a creature whose name itself contains "{name}"
  // does not cause an endless loop.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

std::int64_t seedOr(const FocusCopyContext& context, std::optional<std::int64_t> seed) {
  // Tests for presence, not for zero, so a caller's seed of 0 is honoured.
  return seed ? *seed : FocusSanctuaryCopy::stableSeed(context, 0);
}

const FocusSanctuaryLocalCopyProvider kLocal;

}  // namespace

std::string_view rawValue(FocusCopyReason reason) { return kReason.toRaw(reason); }
std::optional<FocusCopyReason> focusCopyReasonFromRaw(std::string_view raw) { return kReason.fromRaw(raw); }

std::string_view narrative(FocusCopyReason reason) {
  switch (reason) {
    case FocusCopyReason::appLostFocus: return "离开了阅读器";
    case FocusCopyReason::windowLeftFullscreen: return "退出了全屏";
    case FocusCopyReason::windowClosed: return "关闭了阅读窗口";
    case FocusCopyReason::appHidden: return "把阅读器收了起来";
  }
  return {};
}

std::string_view rawValue(FocusCopyMoment moment) { return kMoment.toRaw(moment); }
std::optional<FocusCopyMoment> focusCopyMomentFromRaw(std::string_view raw) { return kMoment.fromRaw(raw); }

// These lines must stay free of placeholders, because completion() and allRenderedLines() return
// them without calling render.
const std::vector<std::string>& FocusSanctuaryLocalCopyProvider::completionPool() {
  static const std::vector<std::string> pool = {
      "读完了。墨香还留在指尖。", "一轮读完，纸页轻轻合拢。", "字句落定，灯光变软了。",
      "这一刻，刚好读完。",       "合上书页，时间很轻。",     "读完，像雨停后的那阵安静。",
      "一段文字读完，世界慢了半拍。", "墨迹干透，这页算是过去了。",
  };
  return pool;
}

const std::map<FocusCopyReason, std::vector<std::string>>& FocusSanctuaryLocalCopyProvider::failurePool() {
  static const std::map<FocusCopyReason, std::vector<std::string>> pool = {
      {FocusCopyReason::appLostFocus,
       {"你抬眼看了一下别处，{name}以为这页读完了，悄悄回了森林。", "切屏的一瞬，{name}受惊，溜回了栖息地。",
        "这轮的缘分还没长成，{name}先回去歇着了。"}},
      {FocusCopyReason::windowLeftFullscreen,
       {"全屏结界松了一下，{name}顺着窗缝游走了。", "光漏进来，{name}被外面的风轻轻唤走了。",
        "结界没合紧，{name}这轮先告辞了。"}},
      {FocusCopyReason::windowClosed,
       {"窗口合上了，{name}把这页折了角，等下次再读。", "书一合，{name}也躲进了纸页背面。",
        "这轮没读完，{name}记下了页码，改日续上。"}},
      {FocusCopyReason::appHidden,
       {"阅读器收起来了，{name}安静地退回了森林。", "屏幕暗下去，{name}先回栖息地打了个盹。",
        "你把光遮住，{name}也跟着缩回书页里。"}},
  };
  return pool;
}

// The only pool whose lines use {habitat}; the failure and encounter lines need just {name}.
const std::vector<std::string>& FocusSanctuaryLocalCopyProvider::adoptionPool() {
  static const std::vector<std::string> pool = {
      "从此，{name}住进了你的{habitat}。",     "{name}在你这里安了家。",
      "收下一页缘分，{name}成了你的常客。",    "图鉴里，多了{name}的身影。",
      "{name}愿意留下来，陪你读下一本。",      "{habitat}又多了一位安静的朋友——{name}。",
  };
  return pool;
}

const std::vector<std::string>& FocusSanctuaryLocalCopyProvider::encounterPool() {
  static const std::vector<std::string> pool = {
      "读着读着，{name}循墨香靠近了", "翻过几页，{name}悄悄探出了头",     "纸页沙沙响，{name}被吸引过来了",
      "灯光变暖，{name}在书页边缘现身了", "字句之间，{name}安静地靠近了", "你读得入神，{name}也凑过来看",
  };
  return pool;
}

std::string FocusSanctuaryLocalCopyProvider::render(std::string_view line, const FocusCopyContext& context) {
  std::string out(line);
  // The name goes in first, so a "{habitat}" inside a name is filled too.
  replaceAll(out, "{name}", context.creatureName);
  replaceAll(out, "{habitat}", habitatText(context));
  return out;
}

// Lists the completion, failure and adoption lines in that order, with names filled in; encounter
// lines are not among them.
std::vector<std::string> FocusSanctuaryLocalCopyProvider::allRenderedLines(const FocusCopyContext& context) {
  std::vector<std::string> lines = completionPool();
  for (FocusCopyReason reason : kFocusCopyReasons)
    if (auto pool = failurePool().find(reason); pool != failurePool().end())
      for (const auto& line : pool->second) lines.push_back(render(line, context));
  for (const auto& line : adoptionPool()) lines.push_back(render(line, context));
  return lines;
}

std::string FocusSanctuaryLocalCopyProvider::completion(const FocusCopyContext&, std::int64_t seed) const {
  return pick(completionPool(), seed);
}

std::string FocusSanctuaryLocalCopyProvider::failure(const FocusCopyContext& context, FocusCopyReason reason,
                                                     std::int64_t seed) const {
  static const std::vector<std::string> none;
  const auto& pools = failurePool();
  auto pool = pools.find(reason);
  // A reason without a pool of its own borrows the appLostFocus lines, so a newly added reason
  // still yields a sentence before its texts are written.
  if (pool == pools.end()) pool = pools.find(FocusCopyReason::appLostFocus);
  // Because none is a named constant vector, both branches of the conditional are references and
  // the pool is not copied.
  return render(pick(pool == pools.end() ? none : pool->second, seed), context);
}

std::string FocusSanctuaryLocalCopyProvider::adoption(const FocusCopyContext& context, std::int64_t seed) const {
  return render(pick(adoptionPool(), seed), context);
}

std::string FocusSanctuaryLocalCopyProvider::encounter(const FocusCopyContext& context, std::int64_t seed) const {
  return render(pick(encounterPool(), seed), context);
}

namespace FocusSanctuaryCopy {

std::string completion(const FocusCopyContext& context, std::optional<std::int64_t> seed) {
  return kLocal.completion(context, seedOr(context, seed));
}
std::string failure(const FocusCopyContext& context, FocusCopyReason reason, std::optional<std::int64_t> seed) {
  return kLocal.failure(context, reason, seedOr(context, seed));
}
std::string adoption(const FocusCopyContext& context, std::optional<std::int64_t> seed) {
  return kLocal.adoption(context, seedOr(context, seed));
}
std::string encounter(const FocusCopyContext& context, std::optional<std::int64_t> seed) {
  return kLocal.encounter(context, seedOr(context, seed));
}

// The habitat is left out of the hash, so a change of habitat does not change which line is
// picked. A different salt gives a caller another seed for the same creature.
std::int64_t stableSeed(const FocusCopyContext& context, std::int64_t salt) {
  // The separators keep neighbouring fields apart: without them id "ab" with name "c" would hash
  // like id "a" with name "bc".
  return djb2(context.creatureId + "|" + context.creatureName + "|" + std::to_string(salt));
}

std::int64_t djb2(std::string_view text) {
  std::uint64_t h = 5381;
  // Reading bytes as unsigned char gives the same hash whether or not plain char is signed, which
  // matters for names in Chinese. The text "a" gives 5381 * 33 + 97 = 177670.
  for (unsigned char byte : text) h = h * 33 + byte;  // unsigned: wraps modulo 2^64
  // The divisor is the largest int64 value, so the remainder fits the signed result and is never
  // negative.
  return static_cast<std::int64_t>(h % 9223372036854775807ULL);
}

}  // namespace FocusSanctuaryCopy

namespace FocusSanctuaryCopyPrompt {

// Carries the rules for all three moments at once, since it takes no argument telling it which one
// user() will ask for.
std::string system() {
  return "你是 Larkspan 阅读动物园的文案语气。只输出一行中文文案，不要解释、不要引号、不要标点以外的装饰。\n"
         "完成文案要短，像读完后的余韵，不要游戏弹窗感（不出现：恭喜/通关/奖励/成就/经验）。\n"
         "失败文案不要羞辱读者，绝不暗示小动物被杀死或消失；用「受惊离开 / 缘分未成 / 回到森林 / 栖息地」这类低责备表达。\n"
         "收养文案讲它和读者建立了联系，不要重复它的物种小传。";
}

// The reason matters only for a failure, where a missing one is worded as a general interruption;
// the other moments ignore it.
std::string user(FocusCopyMoment moment, const FocusCopyContext& context, std::optional<FocusCopyReason> reason) {
  const std::string& name = context.creatureName;
  std::string habitat = habitatText(context);
  switch (moment) {
    case FocusCopyMoment::completion:
      // The name is given as background only and the model is told not to mention the creature, in
      // keeping with the local completion lines, which name none.
      return "请写一行「读完一轮」的余韵文案，不要提到小动物。同伴名字仅作背景：" + name + "（" + habitat + "）。";
    case FocusCopyMoment::failure:
      return "读者" + std::string(reason ? narrative(*reason) : "中途打断了阅读") + "。请写一行低责备的失败文案，提到同伴" +
             name + "，让它受惊回到" + habitat + "或缘分未成，绝不羞辱。";
    case FocusCopyMoment::adoption:
      return "读者收养了" + name + "，它将住进" + habitat + "。请写一行收养轻语，讲它愿意留下来陪你读下一本。";
  }
  return {};
}

}  // namespace FocusSanctuaryCopyPrompt

}  // namespace ls
