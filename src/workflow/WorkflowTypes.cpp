#include "workflow/WorkflowTypes.h"

using namespace Qt::StringLiterals;

OverlayTextSegment::OverlayTextSegment(QString text, QRectF rect)
    : id(QUuid::createUuid())
    , text(std::move(text))
    , rect(rect)
{
}

QString EnumInfo<TranslationProvider>::rawValue(TranslationProvider v)
{
    switch (v) {
    case TranslationProvider::apple: return u"apple"_s;
    case TranslationProvider::deepseek: return u"deepseek"_s;
    }
    return {};
}

QString EnumInfo<TranslationProvider>::label(TranslationProvider v)
{
    switch (v) {
    case TranslationProvider::apple: return u"系统翻译"_s;
    case TranslationProvider::deepseek: return u"DeepSeek"_s;
    }
    return {};
}

QString EnumInfo<TranslationDirectionMode>::rawValue(TranslationDirectionMode v)
{
    switch (v) {
    case TranslationDirectionMode::auto_: return u"auto"_s;
    case TranslationDirectionMode::englishToChinese: return u"en_to_zh"_s;
    case TranslationDirectionMode::chineseToEnglish: return u"zh_to_en"_s;
    }
    return {};
}

QString EnumInfo<TranslationDirectionMode>::label(TranslationDirectionMode v)
{
    switch (v) {
    case TranslationDirectionMode::auto_: return u"自动判断"_s;
    case TranslationDirectionMode::englishToChinese: return u"英文 -> 中文"_s;
    case TranslationDirectionMode::chineseToEnglish: return u"中文 -> 英文"_s;
    }
    return {};
}

QString EnumInfo<CopyMode>::rawValue(CopyMode v)
{
    switch (v) {
    case CopyMode::off: return u"off"_s;
    case CopyMode::source: return u"source"_s;
    case CopyMode::translated: return u"translated"_s;
    case CopyMode::currentDisplay: return u"currentDisplay"_s;
    }
    return {};
}

QString EnumInfo<CopyMode>::label(CopyMode v)
{
    switch (v) {
    case CopyMode::off: return u"不自动复制"_s;
    case CopyMode::source: return u"自动复制原文"_s;
    case CopyMode::translated: return u"自动复制译文"_s;
    case CopyMode::currentDisplay: return u"自动复制当前显示内容"_s;
    }
    return {};
}
