# cmake -DHEADER=<generated header> -DNAMESPACE=<namespace> -P QualifyForeignTypes.cmake
# Qualifies the types of the QML_FOREIGN(...) wrappers in HEADER with NAMESPACE.
file(READ ${HEADER} text)
string(REGEX REPLACE "QML_FOREIGN\\(([A-Za-z_][A-Za-z_0-9]*)\\)" "QML_FOREIGN(${NAMESPACE}::\\1)" text "${text}")
file(WRITE ${HEADER} "${text}")
