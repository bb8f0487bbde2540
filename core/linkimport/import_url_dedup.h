#pragma once

// The one duplicate key of an import URL, and what to do with an article the library already
// holds under that key.

#include <string>
#include <string_view>

#include "core/records/article.h"

namespace ls {

// Query items that only say how a reader arrived (campaigns, ad clicks, share sessions), matched
// on the lower-cased name: exact names, and name prefixes.
inline constexpr std::string_view kTrackingQueryNames[] = {
    "fbclid", "gclid", "gclsrc", "dclid", "gbraid", "wbraid", "msclkid", "yclid", "twclid", "ttclid",
    "li_fat_id", "igshid", "igsh", "mkt_tok", "_ga", "_gl", "_hsenc", "_hsmi", "spm", "scm",
    "spm_id_from", "vd_source", "share_source", "share_medium", "share_plat", "share_session_id",
    "share_tag", "ref_src", "ref_url", "wt.mc_id", "cmpid", "s_cid"};
inline constexpr std::string_view kTrackingQueryNamePrefixes[] = {"utm_", "mc_", "pk_", "mtm_", "hsa_"};

bool isTrackingQueryName(std::string_view name);

// Trimmed (white space and line breaks); blank text gives "". A WeChat article link becomes its
// canonical form. Any other URL loses its fragment, its tracking query items (and the "?" when no
// item is left), one trailing "/" of its path and one leading "www." of its host; scheme and host
// are lower-cased. An http or https address is first read as a browser reads it (WebUrl), so
// that every spelling of one address has one key: a default port, dot segments, backslashes,
// tabs and newlines inside it make no difference, and its escapes are written one way ("%7E" as
// "~", "%2f" as "%2F"). Text that is not a URL comes back trimmed. Never throws.
std::string normalizeImportUrlForDedup(std::string_view url);

enum class DuplicateImportDisposition { skipExisting, refreshExisting };

// refreshExisting when the stored article is not ok or carries any import warning.
DuplicateImportDisposition duplicateImportDisposition(const Article& article);

}  // namespace ls
