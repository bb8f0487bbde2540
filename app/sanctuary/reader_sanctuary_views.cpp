// The reader's sanctuary panels as their views draw them: the harvest card's texts and pictures,
// the collection with its cards, companion page and chief page, and the companion toggle.

#include "app/sanctuary/focus_creature_art.h"
#include "app/sanctuary/reader_sanctuary_controller.h"
#include "app/sanctuary/sanctuary_collection_presentation.h"
#include "app/sanctuary/sanctuary_harvest_presentation.h"
#include "app/sanctuary/tindrel_presence_model.h"
#include "core/sanctuary/focus_sanctuary_stores.h"

namespace ls {

namespace {
QString qs(const std::string& text) { return QString::fromStdString(text); }
QString optionalText(const std::optional<std::string>& text) { return text ? qs(*text) : QString(); }
// A missing path becomes an empty string, so the view still finds the key and reads it as having
// no picture.
QString artUrl(const std::optional<QString>& path) { return path ? sanctuaryArtUrl(*path) : QString(); }

// Builds one map per layer in the order of kTindrelLayerSlots, so reordering that list reorders
// what the view receives. Without cached artwork the list is empty and the card simply carries no
// layers.
QVariantList chiefLayers() {
  QVariantList layers;
  const auto& artwork = ChiefTindrelPresence::cachedArtwork();
  if (!artwork) return layers;
  for (auto slot : kTindrelLayerSlots) {
    const auto& asset = artwork->assets.at(slot);
    // fromUtf8 is given a pointer without a length, so the text behind rawValue must end in a null
    // character.
    layers.push_back(QVariantMap{{"slot", QString::fromUtf8(rawValue(slot).data())},
                                 {"url", sanctuaryArtUrl(asset.image)},
                                 {"anchorX", asset.anchor.x},
                                 {"anchorY", asset.anchor.y}});
  }
  return layers;
}
}  // namespace

// Collects the finished round and the controller's counts into one input value, lets
// SanctuaryHarvestCardPresentation::content decide the texts, and copies them under the keys the
// view reads. Without an outcome the map is empty. addPanelViews passes on harvestCard_ and does
// not call this function, so changed inputs reach the view only once that member is refreshed.
QVariantMap ReaderSanctuaryController::buildHarvestCard() const {
  if (!outcome_) return {};
  SanctuaryHarvestCardInputs in;
  in.outcome = *outcome_;
  in.harvest = harvest_;
  in.highlightCount = harvestHighlightCount();
  in.zooCount = static_cast<std::int64_t>(zoo_.size());
  in.alreadyCollected = harvestAlreadyCollected();
  in.activeSeconds = harvestActiveSeconds_;
  in.interruptionCount = harvestInterruptionCount_;
  in.collectionVisible = collectionVisible();
  const auto c = SanctuaryHarvestCardPresentation::content(in);
  QVariantMap card;
  card["emoji"] = qs(c.emoji);
  card["title"] = qs(c.title);
  card["species"] = qs(c.species);
  card["habitatName"] = qs(c.habitatName);
  card["closingLine"] = qs(c.closingLine);
  card["detail"] = qs(c.detail);
  card["statsLine"] = optionalText(c.statsLine);
  card["compositionLine"] = optionalText(c.compositionLine);
  card["energyDelta"] = static_cast<qlonglong>(c.energyDelta);
  QVariantList steps;
  for (auto value : SanctuaryHarvestCardPresentation::energyCountUp(c.energyDelta)) steps.push_back(qlonglong(value));
  card["energySteps"] = steps;
  // Both tiers are optional and are dereferenced below, so the flag alone is not enough. The tier
  // keys exist in the map only when showTierBadge is true.
  const bool badge = c.didAdvanceTier && c.tierBefore && c.tierAfter;
  card["showTierBadge"] = badge;
  if (badge) {
    card["tierBefore"] = QString::fromUtf8(label(*c.tierBefore).data());
    card["tierAfter"] = QString::fromUtf8(label(*c.tierAfter).data());
    card["tierBadgeAccessibilityLabel"] =
        qs(SanctuaryHarvestCardPresentation::tierBadgeAccessibilityLabel(*c.tierBefore, *c.tierAfter));
  }
  // The label is filled in for every outcome; whether the claim button appears is decided by
  // showsClaim, which needs a completed round.
  card["claimLabel"] = c.claimLabel ? qs(*c.claimLabel) : QStringLiteral("收进图鉴");
  card["showsClaim"] = outcome_->status == FocusSessionStatus::completed;
  card["showsCelebration"] = c.showsCelebration;
  card["zooAccessibilityLabel"] = qs(c.zooAccessibilityLabel);
  card["collectionVisible"] = in.collectionVisible;
  // outcome_ holds the round's own species, whatever identity the texts were given, so the picture
  // is withheld while the collection is hidden.
  card["creatureArt"] = in.collectionVisible ? artUrl(FocusCreatureArt::image(outcome_->creature.species)) : QString();
  card["chiefLayers"] = chiefLayers();
  return card;
}

// Adds the panels' values to the caller's map. The harvest card and the chief row are written on
// each call, the page name and the cards only while showZoo_ is set, and companionPage only when
// that page is open, so the view must cope with those keys being absent.
void ReaderSanctuaryController::addPanelViews(QVariantMap& v) const {
  v["harvestCard"] = harvestCard_;
  const auto& evolution = *env_.stores->evolution;
  // One reading of the tier feeds the name, the moon and the progress, so they agree within one
  // update.
  const auto tier = evolution.evolutionTier();
  QVariantMap chief;
  chief["relationshipName"] = qs(ChiefTindrelPresentation::relationshipName(tier));
  chief["litFraction"] = ChiefTindrelPresentation::litFraction(tier);
  chief["growthProgress"] = ChiefTindrelPresentation::growthProgress(tier, evolution.growthEnergy());
  chief["growthAccessibilityLabel"] = qs(ChiefTindrelPresentation::growthAccessibilityLabel(tier));
  // Carries a null object while syncChiefPresence keeps no model alive.
  chief["presence"] = QVariant::fromValue<QObject*>(chiefPresence_.data());
  chief["backLabel"] = showChief_ ? QStringLiteral("关闭") : QStringLiteral("图鉴");
  v["chief"] = chief;
  if (!showZoo_) return;

  const auto page = zooPage(zoo_, codexCreatureId_);
  v["zooPage"] = page == FocusSanctuaryZooPage::chief       ? "chief"
                 : page == FocusSanctuaryZooPage::companion ? "companion"
                 : page == FocusSanctuaryZooPage::empty     ? "empty"
                                                            : "grid";
  QVariantList cards;
  for (const auto& card : FocusSanctuaryZooGridPresentation::cards(zoo_)) {
    cards.push_back(QVariantMap{{"id", qs(card.id)},
                                {"emoji", qs(card.emoji)},
                                {"name", qs(card.name)},
                                {"species", qs(card.species)},
                                {"blurb", qs(card.blurb)},
                                {"rarity", QString::fromUtf8(rawValue(card.rarity).data())},
                                {"rarityLabel", qs(card.rarityLabel)},
                                {"habitatName", qs(card.habitatName)},
                                {"plateIndex", qs(card.plateIndex)},
                                {"art", artUrl(FocusCreatureArt::image(card.species))},
                                {"accessibleName", qs(card.name + "，" + card.rarityLabel + "，栖息于" + card.habitatName)}});
  }
  v["zooCards"] = cards;
  if (page == FocusSanctuaryZooPage::companion) {
    // zooPage answers companion only when selectedAdoption finds a match for these same two
    // arguments, so the optional holds a value here. Keep the arguments of both calls identical.
    const auto adoption = *FocusSanctuaryZooGridPresentation::selectedAdoption(zoo_, codexCreatureId_);
    const auto c = SanctuaryCompanionPresentation::content(adoption);
    // codexCreatureId_ is the page being read and companionCreatureId_ the creature chosen to keep
    // company; they often differ.
    const bool selected = companionCreatureId_ && *companionCreatureId_ == adoption.creature.id;
    const auto& species = adoption.creature.species;
    // A status left by toggleCompanion takes precedence over the text derived from selected, which
    // is how a refused choice can show its message.
    v["companionPage"] = QVariantMap{
        {"creatureId", qs(adoption.creature.id)},
        {"name", qs(c.name)},
        {"species", qs(c.species)},
        {"tagline", qs(c.tagline)},
        {"habitatName", qs(c.habitatName)},
        {"rarityLabel", qs(c.rarityLabel)},
        {"adoptionLine", qs(c.adoptionLine)},
        {"isSelected", selected},
        {"statusText", qs(companionStatus_.value_or(SanctuaryCompanionPresentation::statusText(selected)))},
        {"emoji", qs(FocusSanctuarySpeciesAssets::emoji(species))},
        {"art", artUrl(FocusCreatureArt::companionImage(species))},
        {"hasCompanionArt", FocusCreatureArt::hasCompanionArt(species)},
    };
  }
}

// Chooses the creature whose page is open, or clears the choice when it is already the companion.
// The store is asked first and companionCreatureId_ changes only after it accepts, so a throw
// leaves the former companion in place and changes the status text alone.
void ReaderSanctuaryController::toggleCompanion() {
  const auto adoption = FocusSanctuaryZooGridPresentation::selectedAdoption(zoo_, codexCreatureId_);
  if (!adoption) return;
  const bool selected = companionCreatureId_ && *companionCreatureId_ == adoption->creature.id;
  // With "a" chosen, toggling on the page of "a" gives no target and clears the choice, while
  // toggling on the page of "b" replaces "a" with "b" in a single call.
  const std::optional<std::string> target = selected ? std::nullopt : std::optional(adoption->creature.id);
  try {
    env_.stores->companion->select(target, FocusSanctuaryZooGridPresentation::ownedCreatureIds(zoo_));
  } catch (const std::exception&) {
    companionStatus_ = SanctuaryCompanionPresentation::notAdoptedStatus;
    publish();
    return;
  }
  companionCreatureId_ = target;
  companionStatus_ = SanctuaryCompanionPresentation::statusText(target.has_value());
  publish();
}

// Keeps a presence model alive just while the chief is on show, either by itself or as a page of
// the collection. Calling it again with nothing changed does nothing.
void ReaderSanctuaryController::syncChiefPresence() {
  const bool shown = showChief_ || (showZoo_ && zooPage(zoo_, codexCreatureId_) == FocusSanctuaryZooPage::chief);
  if (shown && !chiefPresence_) {
    chiefPresence_ = TindrelPresenceModel::chief(this);
  } else if (!shown && chiefPresence_) {
    // Deletion waits for the event loop, so code still using the model during this call does not
    // lose it midway. Clearing the pointer at once lets a quick reopening create a new model.
    chiefPresence_->deleteLater();
    chiefPresence_.clear();
  }
}

}  // namespace ls
