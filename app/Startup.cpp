#include "app/Startup.h"

#include "engine/EngineRuntime.h"
#include "net/QyxApi.h"
#include "services/Setting.h"

#include <QFileInfo>
#include <QUrl>

void startEngine(double displayScale)
{
    const setting::RunTime &settings = appSetting()->runTime;
    EngineRuntime *runtime = appEngineRuntime();
    runtime->startBrushSaver();
    runtime->setDevicePixelRatio(displayScale);
    runtime->setDataFolder(settings.cacheFolder);
    runtime->initBrushes(settings.brushesPath(), settings.iconsFolder);
    runtime->loadDrafts();
}

namespace {

void checkBase(std::optional<QString> &base, const QString &name, QStringList *messages)
{
    if (!base)
        return;
    const QString checked = QyxApi::checkedBase(*base, QString());
    if (checked.isEmpty()) {
        *messages << QString("%1 \"%2\" is no http or https address; the stored one is used").arg(name, *base);
        base.reset();
        return;
    }
    if (QUrl(checked).scheme() != QUrl(*base, QUrl::TolerantMode).scheme())
        *messages << QString("%1 \"%2\" is used over https: only this computer itself is reached in the clear")
                         .arg(name, *base);
    base = checked;
}

} // namespace

setting::ServiceOverrides checkedServiceOverrides(setting::ServiceOverrides overrides, QStringList *messages)
{
    *messages << overrides.problems;
    overrides.problems.clear();
    checkBase(overrides.apiBase, "The web API base", messages);
    checkBase(overrides.roomBase, "The room server base", messages);
    if (overrides.trustedCertificates && !overrides.trustedCertificates->isEmpty()) {
        const QFileInfo file(*overrides.trustedCertificates);
        if (!file.isFile() || !file.isReadable()) {
            *messages << QString("The certificate file \"%1\" cannot be read; the stored setting is used")
                             .arg(*overrides.trustedCertificates);
            overrides.trustedCertificates.reset();
        } else {
            overrides.trustedCertificates = file.absoluteFilePath();
        }
    }
    return overrides;
}
