/*
 * Finds a colour by exact name in a linear scan; unknown names give nothing.
 */
#include "app/ui/design_token_table.h"

namespace ls::DesignTokenTable {

std::optional<ColorToken> color(std::string_view name) {
  for (const ColorToken& token : colors) {
    if (token.name == name) return token;
  }
  return std::nullopt;
}

}  // namespace ls::DesignTokenTable
