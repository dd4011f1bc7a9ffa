#include "engine/BrushSettings.h"

#include "engine/protobuf/BrushModel.pb.h"
#include "engine/render/BrushEntry.h"

#include <QJsonObject>

#include <variant>

using google::protobuf::FieldDescriptor;

namespace {

struct Key
{
    const char *name; ///< but for its case also the name of the Brush field
    std::variant<QString BrushEntry::*, float BrushEntry::*, int BrushEntry::*, bool BrushEntry::*> member;

    const FieldDescriptor *field() const
    {
        return Brush::descriptor()->FindFieldByLowercaseName(QByteArray(name).toLower().toStdString());
    }
};

const Key Keys[] = {
    {"id", &BrushEntry::id},
    {"pkgId", &BrushEntry::pkgId},
    {"name", &BrushEntry::name},
    {"iconPath", &BrushEntry::iconPath},
    {"isVisible", &BrushEntry::isVisible},
    {"texPath", &BrushEntry::texPath},
    {"maskTexPath", &BrushEntry::maskTexPath},
    {"width", &BrushEntry::width},
    {"smallWidth", &BrushEntry::smallWidth},
    {"dynamicWidth", &BrushEntry::dynamicWidth},
    {"minWidth", &BrushEntry::minWidth},
    {"maxWidth", &BrushEntry::maxWidth},
    {"alpha", &BrushEntry::alpha},
    {"smallAlpha", &BrushEntry::smallAlpha},
    {"dynamicAlpha", &BrushEntry::dynamicAlpha},
    {"color", &BrushEntry::color},
    {"spacing", &BrushEntry::spacing},
    {"dynamicSpa", &BrushEntry::dynamicSpa},
    {"rotFlowFinger", &BrushEntry::rotFlowFinger},
    {"rotation", &BrushEntry::rotation},
    {"dynamicRot", &BrushEntry::dynamicRot},
    {"roundness", &BrushEntry::roundness},
    {"hardness", &BrushEntry::hardness},
    {"texScale", &BrushEntry::texScale},
    {"brushFlow", &BrushEntry::brushFlow},
    {"smallBrushFlow", &BrushEntry::smallBrushFlow},
    {"dynamicBrushFlow", &BrushEntry::dynamicBrushFlow},
    {"useTex", &BrushEntry::useTex},
    {"reverseTex", &BrushEntry::reverseTex},
    {"useTexOffset", &BrushEntry::useTexOffset},
    {"useShape", &BrushEntry::useShape},
    {"reverseShape", &BrushEntry::reverseShape},
    {"contrast", &BrushEntry::contrast},
    {"eraser", &BrushEntry::eraser},
    {"depth", &BrushEntry::depth},
    {"supportPressure", &BrushEntry::supportPressure},
    {"ver", &BrushEntry::ver},
    {"shapeColor", &BrushEntry::shapeColor},
    {"pixelpen", &BrushEntry::pixelPen},
    {"buildin", &BrushEntry::buildIn},
    {"square", &BrushEntry::square},
    {"rgbToAlpha", &BrushEntry::rgbToAlpha},
    {"speedPress", &BrushEntry::speedPress},
    {"hollowVal", &BrushEntry::hollowVal},
    {"previewImg", &BrushEntry::previewImg},
    {"transmit", &BrushEntry::transmit},
    {"pressReverse", &BrushEntry::pressReverse},
    {"pressUsePercent", &BrushEntry::pressUsePercent},
    {"smallWidthPercent", &BrushEntry::smallWidthPercent},
    {"smallBrushFlowPercent", &BrushEntry::smallBrushFlowPercent},
};

/// The one flag that is a wrapper message.
bool isRgbToAlpha(const FieldDescriptor *field)
{
    return field->number() == Brush::kRgbToAlphaFieldNumber;
}

void setField(Brush &brush, const FieldDescriptor *field, const QString &text)
{
    Brush::GetReflection()->SetString(&brush, field, text.toStdString());
}

void setField(Brush &brush, const FieldDescriptor *field, float number)
{
    Brush::GetReflection()->SetFloat(&brush, field, number);
}

void setField(Brush &brush, const FieldDescriptor *field, int integer)
{
    Brush::GetReflection()->SetInt32(&brush, field, integer);
}

void setField(Brush &brush, const FieldDescriptor *field, bool flag)
{
    if (isRgbToAlpha(field))
        brush.mutable_rgbtoalpha()->set_value(flag);
    else
        Brush::GetReflection()->SetBool(&brush, field, flag);
}

QJsonValue fieldValue(const Brush &brush, const FieldDescriptor *field)
{
    const google::protobuf::Reflection *reflection = Brush::GetReflection();
    switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_STRING:
        return QString::fromStdString(reflection->GetString(brush, field));
    case FieldDescriptor::CPPTYPE_FLOAT:
        return reflection->GetFloat(brush, field);
    case FieldDescriptor::CPPTYPE_INT32:
        return reflection->GetInt32(brush, field);
    default:
        return isRgbToAlpha(field) ? brush.rgbtoalpha().value() : reflection->GetBool(brush, field);
    }
}

struct ValueReader
{
    BrushEntry &entry;
    QJsonValue value;

    void operator()(QString BrushEntry::*member) { entry.*member = value.toString(); }
    void operator()(float BrushEntry::*member) { entry.*member = float(value.toDouble()); }
    void operator()(int BrushEntry::*member) { entry.*member = value.toInt(); }
    void operator()(bool BrushEntry::*member) { entry.*member = value.toBool(); }
};

} // namespace

BrushEntry brushEntryFromJson(const QJsonObject &object)
{
    BrushEntry entry;
    for (const Key &key : Keys)
        std::visit(ValueReader{entry, object.value(key.name)}, key.member);
    return entry;
}

Brush brushFromEntry(const BrushEntry &entry)
{
    Brush brush;
    for (const Key &key : Keys)
        std::visit([&](auto member) { setField(brush, key.field(), entry.*member); }, key.member);
    return brush;
}

QJsonObject brushToJson(const Brush &brush)
{
    QJsonObject object;
    for (const Key &key : Keys)
        object.insert(key.name, fieldValue(brush, key.field()));
    return object;
}
