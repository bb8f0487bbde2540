/*
 * Maps the collection's surfaces and fixed texts to their raw values and back, and gives each
 * surface its label. The label goes from surface to Copy case to the text in kCopy, so a wording
 * is kept in one place.
 */
#include "core/sanctuary/focus_zoo_collection_surface.h"

#include "core/json/json.h"

namespace ls {
namespace {

constexpr RawValues<FocusZooCollectionSurface, 4> kSurface{{{
    {FocusZooCollectionSurface::readerEncounterChip, "readerEncounterChip"},
    {FocusZooCollectionSurface::adoptionCeremonySheet, "adoptionCeremonySheet"},
    {FocusZooCollectionSurface::sanctuaryCodexTab, "sanctuaryCodexTab"},
    {FocusZooCollectionSurface::habitatGallery, "habitatGallery"},
}}};

using Copy = FocusSanctuaryMotivation::Copy;

// The text doubles as the raw value, so rewording an entry also changes what copyFromRaw accepts.
constexpr RawValues<Copy, 5> kCopy{{{
    {Copy::collectionHintAfterClaim, "已收入动物园图鉴，可在侧边栏「动物园」按栖息地浏览。"},
    {Copy::codexTabTitle, "动物园图鉴"},
    {Copy::habitatGallerySubtitle, "按栖息地收藏"},
    {Copy::readerEncounterChipAccessibility, "本轮缘分小兽预告"},
    {Copy::adoptionCeremonyTitle, "收养成功"},
}}};

}  // namespace

std::string_view rawValue(FocusZooCollectionSurface surface) { return kSurface.toRaw(surface); }
std::optional<FocusZooCollectionSurface> focusZooCollectionSurfaceFromRaw(std::string_view raw) {
  return kSurface.fromRaw(raw);
}

namespace FocusSanctuaryMotivation {

std::string_view rawValue(Copy copy) { return kCopy.toRaw(copy); }
std::optional<Copy> copyFromRaw(std::string_view raw) { return kCopy.fromRaw(raw); }

// The hint shown after a claim belongs to no surface, so four of the five texts serve as labels.
std::string_view surfaceLabel(FocusZooCollectionSurface surface) {
  switch (surface) {
    case FocusZooCollectionSurface::readerEncounterChip: return rawValue(Copy::readerEncounterChipAccessibility);
    case FocusZooCollectionSurface::adoptionCeremonySheet: return rawValue(Copy::adoptionCeremonyTitle);
    case FocusZooCollectionSurface::sanctuaryCodexTab: return rawValue(Copy::codexTabTitle);
    case FocusZooCollectionSurface::habitatGallery: return rawValue(Copy::habitatGallerySubtitle);
  }
  // Only a value outside the enum gets here, and its label is empty.
  return {};
}

}  // namespace FocusSanctuaryMotivation

}  // namespace ls
