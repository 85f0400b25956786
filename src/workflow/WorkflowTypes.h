#pragma once

#include "platform/LocalTranslation.h"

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
template<typename E> struct EnumInfo;

template<> struct EnumInfo<TranslationProvider> {
    static constexpr std::array allCases{TranslationProvider::apple, TranslationProvider::deepseek};
    static QString rawValue(TranslationProvider v);
    static QString label(TranslationProvider v);
};
template<> struct EnumInfo<TranslationDirectionMode> {
    static constexpr std::array allCases{TranslationDirectionMode::auto_, TranslationDirectionMode::englishToChinese,
                                         TranslationDirectionMode::chineseToEnglish};
    static QString rawValue(TranslationDirectionMode v);
    static QString label(TranslationDirectionMode v);
};
template<> struct EnumInfo<CopyMode> {
    static constexpr std::array allCases{CopyMode::off, CopyMode::source, CopyMode::translated, CopyMode::currentDisplay};
    static QString rawValue(CopyMode v);
    static QString label(CopyMode v);
};

template<typename E> QString rawValue(E v) { return EnumInfo<E>::rawValue(v); }
template<typename E> QString label(E v) { return EnumInfo<E>::label(v); }
template<typename E> constexpr auto allCases() { return EnumInfo<E>::allCases; }
template<typename E> std::optional<E> fromRaw(const QString &raw)
{
    for (E v : EnumInfo<E>::allCases) {
        if (EnumInfo<E>::rawValue(v) == raw)
            return v;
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
