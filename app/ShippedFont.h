#pragma once

#include <QString>

// Where the system has no face of the family, adds the one the program ships in the fonts
// folder beside it (the Windows folder has DejaVu Sans Bold there: Windows has no DejaVu, while
// the Linux package depends on fonts-dejavu-core and ships none). True when the family is there
// afterwards, from the system or from the file.
bool addShippedFaceIfMissing(const QString &family, const QString &fileName);
