#include "engine/EngineBrush.h"

#include "engine/BrushPkgManager.h"
#include "engine/BrushSlot.h"
#include "engine/EngineRuntime.h"
#include "services/Setting.h"

#include <QScopedValueRollback>

namespace {

constexpr char NameParameter[] = "name";
constexpr char ShapeParameter[] = "maskTexPath";
constexpr char TextureParameter[] = "texPath";

void setParameter(Params &params, const char *name, float number)
{
    params.setF(name, number);
}

void setParameter(Params &params, const char *name, int integerOrFlag)
{
    params.setI(name, integerOrFlag);
}

void setParameter(Params &params, const char *name, const std::string &text)
{
    params.setS(name, QString::fromStdString(text));
}

template <auto getter>
void load(Params &params, const char *name, const Brush &brush)
{
    setParameter(params, name, (brush.*getter)());
}

template <typename Field>
void setField(Brush &brush, void (Brush::*setter)(Field), double value)
{
    (brush.*setter)(static_cast<Field>(value));
}

template <auto setter>
void store(Brush &brush, double value)
{
    setField(brush, setter, value);
}

void loadRgbToAlpha(Params &params, const char *name, const Brush &brush)
{
    params.setI(name, brush.rgbtoalpha().value());
}

void storeRgbToAlpha(Brush &brush, double value)
{
    brush.mutable_rgbtoalpha()->set_value(value != 0);
}

/// How a parameter is filled from the brush and written back; either may be null.
struct Parameter
{
    const char *name;
    void (*load)(Params &, const char *name, const Brush &);
    void (*store)(Brush &, double);
};

// In loading order: a slider has to learn its range before its value.
constexpr Parameter Parameters[] = {
    {"minWidth", load<&Brush::minwidth>, nullptr},
    {"maxWidth", load<&Brush::maxwidth>, nullptr},
    {"width", load<&Brush::width>, store<&Brush::set_width>},
    {"penWidth", load<&Brush::width>, store<&Brush::set_width>},
    {"smallWidth", load<&Brush::smallwidth>, store<&Brush::set_smallwidth>},
    {"dynamicWidth", load<&Brush::dynamicwidth>, store<&Brush::set_dynamicwidth>},
    {"alpha", load<&Brush::alpha>, store<&Brush::set_alpha>},
    {"smallAlpha", load<&Brush::smallalpha>, store<&Brush::set_smallalpha>},
    {"dynamicAlpha", load<&Brush::dynamicalpha>, store<&Brush::set_dynamicalpha>},
    {"smallBrushFlow", load<&Brush::smallbrushflow>, store<&Brush::set_smallbrushflow>},
    {"brushFlow", load<&Brush::brushflow>, store<&Brush::set_brushflow>},
    {"dynamicBrushFlow", load<&Brush::dynamicbrushflow>, store<&Brush::set_dynamicbrushflow>},
    {"spacing", load<&Brush::spacing>, store<&Brush::set_spacing>},
    {"dynamicSpa", load<&Brush::dynamicspa>, store<&Brush::set_dynamicspa>},
    {"rotation", load<&Brush::rotation>, store<&Brush::set_rotation>},
    {"dynamicrot", load<&Brush::dynamicrot>, store<&Brush::set_dynamicrot>},
    {"rotFlowFinger", load<&Brush::rotflowfinger>, store<&Brush::set_rotflowfinger>},
    {"hardness", load<&Brush::hardness>, store<&Brush::set_hardness>},
    {"hollowVal", load<&Brush::hollowval>, store<&Brush::set_hollowval>},
    {"square", load<&Brush::square>, store<&Brush::set_square>},
    {"useshape", load<&Brush::useshape>, store<&Brush::set_useshape>},
    {"shapecolor", load<&Brush::shapecolor>, store<&Brush::set_shapecolor>},
    {"reverseshape", load<&Brush::reverseshape>, store<&Brush::set_reverseshape>},
    {"rgbToAlpha", loadRgbToAlpha, storeRgbToAlpha},
    {"supportPressure", load<&Brush::supportpressure>, store<&Brush::set_supportpressure>},
    {"speedPress", load<&Brush::speedpress>, store<&Brush::set_speedpress>},
    {NameParameter, load<&Brush::name>, nullptr},
    {"icon", load<&Brush::iconpath>, nullptr},
    {ShapeParameter, load<&Brush::masktexpath>, nullptr},
    {"useTex", load<&Brush::usetex>, store<&Brush::set_usetex>},
    {"reverseTex", load<&Brush::reversetex>, store<&Brush::set_reversetex>},
    {"useTexOffset", load<&Brush::usetexoffset>, store<&Brush::set_usetexoffset>},
    {TextureParameter, load<&Brush::texpath>, nullptr},
    {"texScale", load<&Brush::texscale>, store<&Brush::set_texscale>},
    {"contrast", load<&Brush::contrast>, store<&Brush::set_contrast>},
    {"depth", load<&Brush::depth>, store<&Brush::set_depth>},
    {"transmit", load<&Brush::transmit>, store<&Brush::set_transmit>},
    {"pressReverse", load<&Brush::pressreverse>, store<&Brush::set_pressreverse>},
    {"pressUsePercent", load<&Brush::pressusepercent>, store<&Brush::set_pressusepercent>},
    {"smallWidthPercent", load<&Brush::smallwidthpercent>, store<&Brush::set_smallwidthpercent>},
    {"smallBrushFlowPercent", load<&Brush::smallbrushflowpercent>, store<&Brush::set_smallbrushflowpercent>},
    {"penAlpha", nullptr, store<&Brush::set_alpha>},
};

} // namespace

EngineBrush::EngineBrush(BrushPackageEntry *package, BrushSuper *slot)
    : m_package(package)
    , m_slot(slot)
{
    useEraserVariant(false);
    loadParams();
    connect(this, &Params::changedF, this, &EngineBrush::onChangedF);
}

QString EngineBrush::id() const
{
    return QString::fromStdString(m_brush->id());
}

bool EngineBrush::isBuiltIn() const
{
    return m_brush->buildin();
}

bool EngineBrush::isEraser() const
{
    return m_brush->eraser();
}

Brush *EngineBrush::useEraserVariant(bool eraser)
{
    const std::lock_guard lock(appEngineRuntime()->mutex());
    m_brush = brushVariant(*m_slot, eraser, false);
    return m_brush;
}

void EngineBrush::loadParams()
{
    const QScopedValueRollback loading(m_loading, true);
    const std::lock_guard lock(appEngineRuntime()->mutex());
    for (const Parameter &parameter : Parameters) {
        if (parameter.load)
            parameter.load(*this, parameter.name, *m_brush);
    }
}

void EngineBrush::onChangedF(const QString &name, double newVal)
{
    if (m_loading)
        return;
    {
        const std::lock_guard lock(appEngineRuntime()->mutex());
        for (const Parameter &parameter : Parameters) {
            if (parameter.store && name == QLatin1String(parameter.name))
                parameter.store(*m_brush, newVal);
        }
    }
    // The library is saved in the background, so that an edit survives a crash.
    appSetting()->runTime.requestBrushSave();
}

void EngineBrush::saveAsDefault()
{
    BrushPkgManager::instance()->saveAsDefault(m_brush);
}

void EngineBrush::resetToDefault()
{
    BrushPkgManager::instance()->resetToDefault(m_brush);
    loadParams();
}

void EngineBrush::rename(const QString &name)
{
    BrushPkgManager::instance()->renameBrush(m_brush, name);
    setS(NameParameter, name);
}

QString EngineBrush::previewImagePath() const
{
    return BrushPkgManager::instance()->previewImagePath(m_brush);
}

QString EngineBrush::setShapeImage(const QString &path, bool builtIn)
{
    return setImage(path, false, builtIn);
}

QString EngineBrush::setTextureImage(const QString &path, bool builtIn)
{
    return setImage(path, true, builtIn);
}

QString EngineBrush::setImage(const QString &path, bool isTexture, bool builtIn)
{
    if (!BrushPkgManager::instance()->setBrushImage(m_brush, path, isTexture, builtIn))
        return {};
    const QString reference = QString::fromStdString(isTexture ? m_brush->texpath() : m_brush->masktexpath());
    setS(isTexture ? TextureParameter : ShapeParameter, reference);
    appEngineRuntime()->repaintBrushPreview();
    return reference;
}
