#pragma once

#include <QStringList>

namespace settings {

// The user consent terms the consent screen and the sign-up's consent dialog both show. The
// ninth statement names the personal data used; `separator` is what follows "management,"
// in it: the consent screen's wording has two spaces there, the sign-up dialog's one.
[[nodiscard]] QStringList consentTerms(QLatin1StringView separator);

} // namespace settings
