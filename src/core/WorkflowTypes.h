#pragma once

#include "core/LocalTranslationTypes.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>

// The engine that translates.
enum class TranslationProvider { apple, deepseek };
// The translation direction setting; `auto_` stands for the raw value "auto".
enum class TranslationDirectionMode { auto_, englishToChinese, chineseToEnglish };
// What is put on the clipboard automatically.
enum class CopyMode { off, source, translated, currentDisplay };

// Raw values (also the stored settings and the identifiers), labels and case order.
// fromRaw gives nothing for text that is not exactly a raw value.
template<typename E> struct EnumCase {
    E value;
    const char16_t *raw;
    const char16_t *label;
};
template<typename E> struct EnumInfo;

template<> struct EnumInfo<TranslationProvider> {
    static constexpr std::array<EnumCase<TranslationProvider>, 2> cases{{
        {TranslationProvider::apple, u"apple", u"系统翻译"},
        {TranslationProvider::deepseek, u"deepseek", u"DeepSeek"},
    }};
};
template<> struct EnumInfo<TranslationDirectionMode> {
    static constexpr std::array<EnumCase<TranslationDirectionMode>, 3> cases{{
        {TranslationDirectionMode::auto_, u"auto", u"自动判断"},
        {TranslationDirectionMode::englishToChinese, u"en_to_zh", u"英文 -> 中文"},
        {TranslationDirectionMode::chineseToEnglish, u"zh_to_en", u"中文 -> 英文"},
    }};
};
template<> struct EnumInfo<CopyMode> {
    static constexpr std::array<EnumCase<CopyMode>, 4> cases{{
        {CopyMode::off, u"off", u"不自动复制"},
        {CopyMode::source, u"source", u"自动复制原文"},
        {CopyMode::translated, u"translated", u"自动复制译文"},
        {CopyMode::currentDisplay, u"currentDisplay", u"自动复制当前显示内容"},
    }};
};

template<typename E> constexpr auto allCases()
{
    std::array<E, EnumInfo<E>::cases.size()> values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = EnumInfo<E>::cases[i].value;
    return values;
}
template<typename E> constexpr const EnumCase<E> &enumCase(E v)
{
    for (const auto &c : EnumInfo<E>::cases) {
        if (c.value == v)
            return c;
    }
    return EnumInfo<E>::cases[0];
}
template<typename E> QString rawValue(E v)
{
    return QString::fromUtf16(enumCase(v).raw);
}
template<typename E> QString label(E v)
{
    return QString::fromUtf16(enumCase(v).label);
}
template<typename E> std::optional<E> fromRaw(const QString &raw)
{
    for (const auto &c : EnumInfo<E>::cases) {
        if (raw == QStringView(c.raw))
            return c.value;
    }
    return std::nullopt;
}

// One recognised or translated text line. `rect` holds fractions (0 to 1) of the captured
// image, origin top-left, y down. Every construction draws a fresh identifier.
struct OverlayTextSegment {
    OverlayTextSegment() = default;
    OverlayTextSegment(QString text, QRectF rect);

    QUuid id;
    QString text;
    QRectF rect;

    bool operator==(const OverlayTextSegment &) const = default;
};

// What the on-device engine is asked to translate.
struct TranslationRequest {
    QString sourceText;
    LocalTranslation::Configuration configuration;
    bool operator==(const TranslationRequest &) const = default;
};

// One engine's finished result for the current selection.
struct TranslationCacheEntry {
    QString sourceText;
    QString translatedText;
    QList<OverlayTextSegment> translatedSegments;
    bool operator==(const TranslationCacheEntry &) const = default;
};

// The wording of one failure that ends a request.
struct TranslationFailureDescriptor {
    QString title;
    QString message;
    QString overlayStatus;
    QString translationStatus;
    bool operator==(const TranslationFailureDescriptor &) const = default;
};

// A text whose protected terms were replaced by placeholders, and the way back.
struct ProtectedTextPayload {
    QString text;
    QMap<QString, QString> placeholders;
    bool operator==(const ProtectedTextPayload &) const = default;
};

Q_DECLARE_METATYPE(OverlayTextSegment)
Q_DECLARE_METATYPE(TranslationRequest)
Q_DECLARE_METATYPE(TranslationProvider)
