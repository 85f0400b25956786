#include "settings/SettingsBinding.h"

#include "settings_store/SettingsStore.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>

#include <optional>

namespace SettingsBinding {
namespace {

bool isInteger(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// One bound control. It re-reads the key whenever the store says the key changed, and
// shows what it reads only where the control shows something else, so a write of the
// user's own change comes back without disturbing the control (caret, selection).
class Binding : public QObject
{
public:
    Binding(QObject *control, const SettingKey &key, SettingsStore &store)
        : QObject(control)
        , m_key(key)
        , m_store(&store)
    {
        connect(&store, &SettingsStore::changed, this, [this](const QString &changed) {
            if (changed == m_key.name)
                show();
        });
    }

protected:
    // Shows the stored value, or the fallback while the key is absent.
    virtual void show() = 0;

    // The value to show; nullopt for a stored value that cannot be read as the key's type.
    std::optional<QVariant> current() const
    {
        const SettingsStore *settings = store();
        return settings ? settings->value(m_key, SettingReader::bound) : m_key.boundFallback;
    }

    void write(const QVariant &value)
    {
        if (SettingsStore *settings = store())
            settings->setValue(m_key, value);
    }

    SettingsStore *store() const { return m_store.data(); }
    const SettingKey &key() const { return m_key; }

private:
    SettingKey m_key;
    QPointer<SettingsStore> m_store;
};

// Bindings whose options carry values: combos and choices.
class ValueBinding : public Binding
{
public:
    using Binding::Binding;

protected:
    bool matches(const QVariant &option, const std::optional<QVariant> &value) const
    {
        if (!value || !option.isValid())
            return false;
        if (key().type == SettingType::integer)
            return isInteger(option) && option.toLongLong() == value->toLongLong();
        return option.toString() == value->toString();
    }
};

class ToggleBinding final : public Binding
{
public:
    ToggleBinding(QAbstractButton *toggle, const SettingKey &key, SettingsStore &store)
        : Binding(toggle, key, store)
        , m_toggle(toggle)
    {
        toggle->setCheckable(true);
        // clicked comes from the user only (mouse or keyboard), never from setChecked.
        connect(toggle, &QAbstractButton::clicked, this, [this](bool checked) { write(checked); });
        show();
    }

protected:
    void show() override
    {
        const bool checked = current().value_or(false).toBool();
        if (m_toggle->isChecked() != checked)
            m_toggle->setChecked(checked);
    }

private:
    QAbstractButton *m_toggle;
};

class ComboBinding final : public ValueBinding
{
public:
    ComboBinding(QComboBox *combo, const SettingKey &key, SettingsStore &store)
        : ValueBinding(combo, key, store)
        , m_combo(combo)
    {
        // activated comes from the user only; filling the combo or setCurrentIndex does not send it.
        connect(combo, &QComboBox::activated, this, [this](int index) { write(m_combo->itemData(index)); });
        // A combo filled (or emptied) after binding selects its first item by itself;
        // put the stored value back. QComboBox reacts to its model first, this after it.
        QAbstractItemModel *model = combo->model();
        connect(model, &QAbstractItemModel::rowsInserted, this, &ComboBinding::show);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &ComboBinding::show);
        connect(model, &QAbstractItemModel::modelReset, this, &ComboBinding::show);
        connect(model, &QAbstractItemModel::dataChanged, this, &ComboBinding::show);
        show();
    }

protected:
    void show() override
    {
        const std::optional<QVariant> value = current();
        int index = -1;
        for (int i = 0; i < m_combo->count() && index < 0; ++i) {
            if (matches(m_combo->itemData(i), value))
                index = i;
        }
        if (m_combo->currentIndex() != index)
            m_combo->setCurrentIndex(index);
    }

private:
    QComboBox *m_combo;
};

class ChoiceBinding final : public ValueBinding
{
public:
    ChoiceBinding(QButtonGroup *group, QList<QVariant> values, const SettingKey &key, SettingsStore &store)
        : ValueBinding(group, key, store)
        , m_group(group)
        , m_values(std::move(values))
    {
        const QList<QAbstractButton *> buttons = group->buttons();
        for (qsizetype i = 0; i < buttons.size() && i < m_values.size(); ++i) {
            buttons[i]->setCheckable(true);
            connect(buttons[i], &QAbstractButton::clicked, this, [this, i] { write(m_values[i]); });
        }
        show();
    }

protected:
    void show() override
    {
        const std::optional<QVariant> value = current();
        const QList<QAbstractButton *> buttons = m_group->buttons();
        QAbstractButton *selected = nullptr;
        for (qsizetype i = 0; i < buttons.size() && i < m_values.size() && !selected; ++i) {
            if (matches(m_values[i], value))
                selected = buttons[i];
        }
        if (selected) {
            selected->setChecked(true);
            return;
        }
        // An exclusive group keeps one button checked; clearing needs a moment without.
        const bool exclusive = m_group->exclusive();
        m_group->setExclusive(false);
        for (QAbstractButton *button : buttons)
            button->setChecked(false);
        m_group->setExclusive(exclusive);
    }

private:
    QButtonGroup *m_group;
    QList<QVariant> m_values;
};

QString textOf(const QLineEdit *editor)
{
    return editor->text();
}

QString textOf(const QPlainTextEdit *editor)
{
    return editor->toPlainText();
}

void showText(QLineEdit *editor, const QString &text)
{
    editor->setText(text);
}

void showText(QPlainTextEdit *editor, const QString &text)
{
    editor->setPlainText(text);
}

template<typename Receiver> void onUserEdit(QLineEdit *editor, QObject *context, Receiver receiver)
{
    QObject::connect(editor, &QLineEdit::textEdited, context, receiver);
}

template<typename Receiver> void onUserEdit(QPlainTextEdit *editor, QObject *context, Receiver receiver)
{
    // QPlainTextEdit has no textEdited. setPlainText() turns the document's undo off
    // while it replaces the text and reports the change; an edit of the user's is
    // recorded for undo.
    QObject::connect(editor, &QPlainTextEdit::textChanged, context, [editor, receiver] {
        if (editor->document()->isUndoRedoEnabled())
            receiver();
    });
}

template<typename Editor> class TextBinding final : public Binding
{
public:
    TextBinding(Editor *editor, const SettingKey &key, SettingsStore &store)
        : Binding(editor, key, store)
        , m_editor(editor)
    {
        onUserEdit(editor, this, [this] { write(textOf(m_editor)); });
        show();
    }

protected:
    void show() override
    {
        const QString text = current().value_or(QString()).toString();
        if (textOf(m_editor) != text)
            showText(m_editor, text);
    }

private:
    Editor *m_editor;
};

} // namespace

void bindToggle(QAbstractButton *toggle, const SettingKey &key, SettingsStore &store)
{
    new ToggleBinding(toggle, key, store);
}

void bindCombo(QComboBox *combo, const SettingKey &key, SettingsStore &store)
{
    new ComboBinding(combo, key, store);
}

void bindChoice(QButtonGroup *group, const QList<QVariant> &values, const SettingKey &key,
                SettingsStore &store)
{
    new ChoiceBinding(group, values, key, store);
}

void bindText(QLineEdit *editor, const SettingKey &key, SettingsStore &store)
{
    new TextBinding<QLineEdit>(editor, key, store);
}

void bindText(QPlainTextEdit *editor, const SettingKey &key, SettingsStore &store)
{
    new TextBinding<QPlainTextEdit>(editor, key, store);
}

} // namespace SettingsBinding
