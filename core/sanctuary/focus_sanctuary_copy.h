#pragma once

// The sanctuary's fixed Chinese lines for four moments (completion, failure, adoption,
// encounter), chosen from fixed pools by a seed that defaults to one derived from the creature,
// with "{name}" and "{habitat}" filled in; and the prompts with which an AI service could be asked
// for such a line (nothing sends them). Pure; any thread.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ls {

struct FocusCopyContext {
  std::string creatureId;
  std::string creatureName;
  std::string species;  // carried for callers; no line, seed or prompt uses it
  std::optional<std::string> habitatName;
  friend bool operator==(const FocusCopyContext&, const FocusCopyContext&) = default;
};

enum class FocusCopyReason { appLostFocus, windowLeftFullscreen, windowClosed, appHidden };
inline constexpr std::array<FocusCopyReason, 4> kFocusCopyReasons = {
    FocusCopyReason::appLostFocus, FocusCopyReason::windowLeftFullscreen, FocusCopyReason::windowClosed,
    FocusCopyReason::appHidden};
std::string_view rawValue(FocusCopyReason reason);
std::optional<FocusCopyReason> focusCopyReasonFromRaw(std::string_view raw);
// What the reader did, as the failure prompt says it ("离开了阅读器", ...).
std::string_view narrative(FocusCopyReason reason);

// The moments that have an AI prompt.
enum class FocusCopyMoment { completion, failure, adoption };
inline constexpr std::array<FocusCopyMoment, 3> kFocusCopyMoments = {
    FocusCopyMoment::completion, FocusCopyMoment::failure, FocusCopyMoment::adoption};
std::string_view rawValue(FocusCopyMoment moment);
std::optional<FocusCopyMoment> focusCopyMomentFromRaw(std::string_view raw);

// A source of lines.
class FocusSanctuaryCopyProvider {
 public:
  virtual ~FocusSanctuaryCopyProvider() = default;
  virtual std::string completion(const FocusCopyContext& context, std::int64_t seed) const = 0;
  virtual std::string failure(const FocusCopyContext& context, FocusCopyReason reason, std::int64_t seed) const = 0;
  virtual std::string adoption(const FocusCopyContext& context, std::int64_t seed) const = 0;
  virtual std::string encounter(const FocusCopyContext& context, std::int64_t seed) const = 0;
};

// The built-in lines.
class FocusSanctuaryLocalCopyProvider final : public FocusSanctuaryCopyProvider {
 public:
  static const std::vector<std::string>& completionPool();
  static const std::map<FocusCopyReason, std::vector<std::string>>& failurePool();
  static const std::vector<std::string>& adoptionPool();
  static const std::vector<std::string>& encounterPool();

  // "{name}" becomes the creature's name, then "{habitat}" the trimmed habitat (else "森林").
  static std::string render(std::string_view line, const FocusCopyContext& context);
  // The 8 completion lines as stored, the 12 failure lines by reason and the 6 adoption lines,
  // rendered for the creature.
  static std::vector<std::string> allRenderedLines(const FocusCopyContext& context);

  // Completion lines are returned as stored, never rendered.
  std::string completion(const FocusCopyContext& context, std::int64_t seed) const override;
  std::string failure(const FocusCopyContext& context, FocusCopyReason reason, std::int64_t seed) const override;
  std::string adoption(const FocusCopyContext& context, std::int64_t seed) const override;
  std::string encounter(const FocusCopyContext& context, std::int64_t seed) const override;

  friend bool operator==(const FocusSanctuaryLocalCopyProvider&, const FocusSanctuaryLocalCopyProvider&) {
    return true;
  }
};

// What the interface calls: without a seed, the creature's stable seed with salt 0.
namespace FocusSanctuaryCopy {

std::string completion(const FocusCopyContext& context, std::optional<std::int64_t> seed = std::nullopt);
std::string failure(const FocusCopyContext& context, FocusCopyReason reason,
                    std::optional<std::int64_t> seed = std::nullopt);
std::string adoption(const FocusCopyContext& context, std::optional<std::int64_t> seed = std::nullopt);
std::string encounter(const FocusCopyContext& context, std::optional<std::int64_t> seed = std::nullopt);
// djb2 of creatureId + "|" + creatureName + "|" + the salt in decimal.
std::int64_t stableSeed(const FocusCopyContext& context, std::int64_t salt);
// djb2 over the UTF-8 bytes, wrapping modulo 2^64, then modulo 2^63 - 1.
std::int64_t djb2(std::string_view text);

}  // namespace FocusSanctuaryCopy

namespace FocusSanctuaryCopyPrompt {

std::string system();
// The reason is read only for the failure moment.
std::string user(FocusCopyMoment moment, const FocusCopyContext& context,
                 std::optional<FocusCopyReason> reason = std::nullopt);

}  // namespace FocusSanctuaryCopyPrompt

}  // namespace ls
