#include "tests/support/Messages.h"

#include <google/protobuf/descriptor.h>

void fillEveryField(google::protobuf::Message &message, int salt)
{
    using Field = google::protobuf::FieldDescriptor;
    const google::protobuf::Reflection *reflection = message.GetReflection();
    for (int index = 0; index < message.GetDescriptor()->field_count(); ++index) {
        const Field *field = message.GetDescriptor()->field(index);
        const int value = salt * 100 + field->number();
        switch (field->cpp_type()) {
        case Field::CPPTYPE_INT32:
            field->is_repeated() ? reflection->AddInt32(&message, field, value)
                                 : reflection->SetInt32(&message, field, -value);
            break;
        case Field::CPPTYPE_INT64:
            reflection->SetInt64(&message, field, qint64(value) << 33);
            break;
        case Field::CPPTYPE_FLOAT:
            reflection->SetFloat(&message, field, float(value) + 0.25f);
            break;
        case Field::CPPTYPE_BOOL:
            reflection->SetBool(&message, field, true);
            break;
        case Field::CPPTYPE_ENUM:
            reflection->SetEnumValue(&message, field, salt % (field->enum_type()->value_count() - 1) + 1);
            break;
        case Field::CPPTYPE_STRING:
            reflection->SetString(&message, field, "图层" + std::to_string(value));
            break;
        case Field::CPPTYPE_MESSAGE:
            fillEveryField(field->is_repeated() ? *reflection->AddMessage(&message, field)
                                                : *reflection->MutableMessage(&message, field),
                           salt);
            break;
        default:
            qFatal("The schemas have no field of the type of %s", field->full_name().c_str());
        }
    }
}
