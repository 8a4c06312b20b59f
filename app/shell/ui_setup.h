#pragma once

class QQmlEngine;

namespace shell {

// Prepares the UI framework before the first component is built: the Material style, the
// bundled fonts, the English (United States) locale and the module's import path.
void prepareUi(QQmlEngine &engine);

} // namespace shell
