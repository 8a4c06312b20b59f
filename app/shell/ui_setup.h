#pragma once

class QQmlEngine;

namespace shell {

// Prepares the QML engine before the first component is read: the English (United States)
// locale, the module's import path and its network images. The Controls style comes from the
// module's qtquickcontrols2.conf.
void prepareQml(QQmlEngine &engine);

// Makes the bundled fonts known to the process; only the first call does anything. It must
// come before any text is laid out, which it does not ask to be laid out again.
void registerBundledFonts();

// prepareQml() and registerBundledFonts() together.
void prepareUi(QQmlEngine &engine);

} // namespace shell
