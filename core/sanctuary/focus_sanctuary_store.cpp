/*
 * Runs the life of a focus session, from active to completed or failed, and from completed to
 * claimed with an adoption in the zoo. Methods that change a session find it first and throw
 * before touching anything if the step is not allowed, then edit state_ and persist the whole of
 * it. activeIndex is the shared test for a running session: start needs none, while completing or
 * failing needs one. Write errors pass through to the caller, with the change already made in
 * memory.
 */
#include "core/sanctuary/focus_sanctuary_store.h"

#include <algorithm>

#include "core/json/json.h"
#include "core/sanctuary/saturating.h"

namespace ls {

const char* FocusSanctuaryError::what() const noexcept {
  switch (kind_) {
    case Kind::alreadyActive: return "alreadyActive";
    case Kind::noActiveSession: return "noActiveSession";
    case Kind::unknownSession: return "unknownSession";
    case Kind::sessionNotCompleted: return "sessionNotCompleted";
  }
  // Reached only by a value outside the enum; it gives the function a result on every path.
  return "";
}

const std::array<FocusCreature, 6>& FocusSanctuaryStore::creaturePool() {
  // Order matters: creature() picks by position, so moving or inserting an entry changes which
  // creature a given seed yields.
  static const std::array<FocusCreature, 6> pool = {{
      {"thunder-mouse", "雷纹鼠", "电气鼠", ""},
      {"ink-pixiu", "墨角貔貅", "貔貅", ""},
      {"young-baize", "白泽幼兽", "白泽", ""},
      {"blueflame-fox", "青焰九尾", "九尾狐", ""},
      {"star-jellyfish", "星河水母", "水母", ""},
      {"bamboo-panda", "竹影熊猫", "熊猫", ""},
  }};
  return pool;
}

const FocusCreature& FocusSanctuaryStore::creature(std::int64_t seed) {
  const auto& pool = creaturePool();
  const auto n = static_cast<std::int64_t>(pool.size());
  // The remainder of a negative seed is zero or negative in C++, so n is added and the remainder
  // taken again. Seed -1 gives -1, then 5, then 5; seed -6 gives 0, then 6, then 0.
  return pool[static_cast<std::size_t>(((seed % n) + n) % n)];
}

FocusSanctuaryStore::FocusSanctuaryStore(FocusSanctuarySnapshot snapshot,
                                         std::optional<std::filesystem::path> persistenceURL,
                                         AppLocalDataWriteBarrier& writeBarrier, std::shared_ptr<const Clock> clock,
                                         FocusUuidSource uuid)
    : clock_(clock ? std::move(clock) : SystemClock::shared()),
      file_(std::move(persistenceURL), writeBarrier),
      uuid_(uuid ? std::move(uuid) : FocusUuidSource(&FocusUuid::random)),
      state_(std::move(snapshot)) {
  reload();
}

std::vector<FocusZooAdoption> FocusSanctuaryStore::zoo() const {
  // Sorts a copy, so the stored zoo keeps the order in which adoptions were claimed.
  std::vector<FocusZooAdoption> sorted = state_.zoo;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const FocusZooAdoption& a, const FocusZooAdoption& b) { return a.adoptedAt > b.adoptedAt; });
  return sorted;
}

std::optional<std::size_t> FocusSanctuaryStore::activeIndex() const {
  // Tests i before lowering it, so the body sees size - 1 down to 0 and an empty list is never
  // indexed, although i is unsigned.
  for (std::size_t i = state_.sessions.size(); i-- > 0;)
    if (state_.sessions[i].status == FocusSessionStatus::active) return i;
  return std::nullopt;
}

std::optional<FocusSession> FocusSanctuaryStore::current() const {
  if (auto index = activeIndex()) return state_.sessions[*index];
  return std::nullopt;
}

FocusSession FocusSanctuaryStore::start(std::int64_t articleId, FocusSessionDuration duration,
                                        std::optional<std::int64_t> seed) {
  if (activeIndex()) throw FocusSanctuaryError(FocusSanctuaryError::Kind::alreadyActive);
  Timestamp now = clock_->now();
  // |INT64_MIN| does not exist; it stops at INT64_MAX.
  const FocusCreature& offered = creature(seed.value_or(sanctuary_math::abs(articleId)));
  FocusSession session(uuid_(), articleId, offered, now, duration.seconds());
  state_.sessions.push_back(session);
  // If this throws, the session is already active in memory, and another start is refused until it
  // is completed or failed.
  persist();
  return session;
}

FocusSession FocusSanctuaryStore::completeCurrent(std::optional<Timestamp> at) {
  auto index = activeIndex();
  if (!index) throw FocusSanctuaryError(FocusSanctuaryError::Kind::noActiveSession);
  FocusSession& session = state_.sessions[*index];
  Timestamp time = at.value_or(clock_->now());
  session.status = FocusSessionStatus::completed;
  session.completedAt = time;
  FocusSession result = session;
  persist();
  return result;
}

FocusSession FocusSanctuaryStore::failCurrent(FocusSessionViolationKind reason, std::optional<Timestamp> at) {
  auto index = activeIndex();
  if (!index) throw FocusSanctuaryError(FocusSanctuaryError::Kind::noActiveSession);
  FocusSession& session = state_.sessions[*index];
  Timestamp time = at.value_or(clock_->now());
  session.status = FocusSessionStatus::failed;
  session.failedAt = time;
  // The violation carries the same time as failedAt and the name of the creature offered by this
  // session.
  session.violation = FocusSessionViolation::make(reason, time, session.creature.name);
  FocusSession result = session;
  persist();
  return result;
}

std::optional<FocusSession> FocusSanctuaryStore::completeIfReady(std::optional<Timestamp> at) {
  // The time is settled once and handed on, so the moment tested for readiness is the moment
  // stored as completedAt.
  Timestamp time = at.value_or(clock_->now());
  auto index = activeIndex();
  if (!index || !state_.sessions[*index].isReadyToComplete(time)) return std::nullopt;
  return completeCurrent(time);
}

FocusZooAdoption FocusSanctuaryStore::claimReward(const FocusUuid& sessionId, std::optional<FocusEvolutionTier> tier,
                                                  std::optional<Timestamp> at) {
  // Looking for an existing adoption first makes a repeated claim harmless: it returns the same
  // adoption with its original tier and time, and the new arguments are ignored.
  for (const auto& adoption : state_.zoo)
    if (adoption.sessionId == sessionId) return adoption;
  auto session = std::find_if(state_.sessions.begin(), state_.sessions.end(),
                              [&](const FocusSession& s) { return s.id == sessionId; });
  if (session == state_.sessions.end()) throw FocusSanctuaryError(FocusSanctuaryError::Kind::unknownSession);
  // A claimed session is let through too; it gets here only when the zoo holds no adoption for it,
  // and a new one is then made.
  if (session->status != FocusSessionStatus::completed && session->status != FocusSessionStatus::claimed)
    throw FocusSanctuaryError(FocusSanctuaryError::Kind::sessionNotCompleted);
  Timestamp time = at.value_or(clock_->now());
  FocusZooAdoption adoption{uuid_(), session->id, session->creature, time, session->articleId, tier};
  session->status = FocusSessionStatus::claimed;
  session->claimedAt = time;
  state_.zoo.push_back(adoption);
  // One write covers both the claimed status and the adoption, so the file receives them together.
  persist();
  return adoption;
}

void FocusSanctuaryStore::reload() {
  // Changes that exist only in memory after a failed write are lost when the file loads.
  file_.load([&](const Json& json) { state_ = json.get<FocusSanctuarySnapshot>(); });
}

void FocusSanctuaryStore::persist() { file_.persist(Json(state_)); }

}  // namespace ls
