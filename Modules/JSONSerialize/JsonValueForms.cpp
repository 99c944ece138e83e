#include "Modules/JSONSerialize/JsonValueForms.h"

void JsonForm<Gradient>::Read(Gradient& gradient, JsonReadTransfer& transfer)
{
    typedef SerializeTraits<Gradient> Names;
    transfer.SetVersion(2);
    const bool byteKeys = transfer.GetVersion() <= 1;
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
    {
        ColorRGBAf& key = gradient.GetKeyForEditing(i);
        if (!byteKeys)
        {
            transfer.Transfer(key, Names::kKeyNames[i]);
            continue;
        }
        ColorRGBA32 bytes;
        transfer.Transfer(bytes, Names::kKeyNames[i]);
        // A key that is not there keeps its colour rather than taking the previous key's bytes.
        if (transfer.DidReadLastField() && transfer.GetCurrentValue()->HasMember(Names::kKeyNames[i]) &&
            (*transfer.GetCurrentValue())[Names::kKeyNames[i]].IsObject())
            key = ColorRGBAf(bytes.r / 255.0f, bytes.g / 255.0f, bytes.b / 255.0f, bytes.a / 255.0f);
    }
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
        transfer.Transfer(gradient.GetColorTimeForEditing(i), Names::kColorTimeNames[i]);
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
        transfer.Transfer(gradient.GetAlphaTimeForEditing(i), Names::kAlphaTimeNames[i]);
    int32_t mode = gradient.GetMode();
    transfer.Transfer(mode, "m_Mode");
    gradient.SetMode(mode);
    transfer.Transfer(gradient.GetNumColorKeysStored(), "m_NumColorKeys");
    transfer.Transfer(gradient.GetNumAlphaKeysStored(), "m_NumAlphaKeys");
    gradient.ValidateColorKeys();
    gradient.ValidateAlphaKeys();
}
