#pragma once

// The four places where the collection is shown, with their labels, and the collection's fixed
// texts. Never stored.

#include <array>
#include <optional>
#include <string_view>

namespace ls {

enum class FocusZooCollectionSurface { readerEncounterChip, adoptionCeremonySheet, sanctuaryCodexTab, habitatGallery };

inline constexpr std::array<FocusZooCollectionSurface, 4> kFocusZooCollectionSurfaces = {
    FocusZooCollectionSurface::readerEncounterChip, FocusZooCollectionSurface::adoptionCeremonySheet,
    FocusZooCollectionSurface::sanctuaryCodexTab, FocusZooCollectionSurface::habitatGallery};

std::string_view rawValue(FocusZooCollectionSurface surface);
std::optional<FocusZooCollectionSurface> focusZooCollectionSurfaceFromRaw(std::string_view raw);

namespace FocusSanctuaryMotivation {

// The collection's texts; each case's raw value is the text itself.
enum class Copy {
  collectionHintAfterClaim,
  codexTabTitle,
  habitatGallerySubtitle,
  readerEncounterChipAccessibility,
  adoptionCeremonyTitle,
};

std::string_view rawValue(Copy copy);
// Exactly the five texts; nothing for any other.
std::optional<Copy> copyFromRaw(std::string_view raw);

std::string_view surfaceLabel(FocusZooCollectionSurface surface);

}  // namespace FocusSanctuaryMotivation

}  // namespace ls
