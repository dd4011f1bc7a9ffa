#pragma once

#include <QString>

/// The id of this computer, the same in every run: read from the file "deviceid" in the program's data folder, or
/// made once (the MD5 of the first running network card's address, else a new UUID) and written there.
QString deviceId();

/// The same for the file "deviceid" in the folder; reads or makes it at every call.
QString deviceIdIn(const QString &folder);
