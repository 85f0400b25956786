#pragma once

#include <QList>
#include <QString>
#include <QVariant>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class SettingsStore;
struct SettingKey;

// Binds a settings control to one key of a SettingsStore.
//
// A bound control shows the stored value, or the key's bound fallback (SettingKey) while
// the key is absent. It writes the key only when the user changes the control (a click, a
// pick, typing), never while a page is being built: filling a combo, checking a button
// or setting a text from code writes nothing. It follows writes made elsewhere through
// SettingsStore::changed, also a removal (back to the fallback). A stored value that no
// option of a combo or choice matches selects nothing and is left as it is.
//
// Values of combo items and choice buttons are QVariants, compared and written as the
// key's declared type. A combo's item values are its items' Qt::UserRole data.
//
// Each bind call parents a small binding object to the control, so the binding lives
// exactly as long as the control. The store must outlive the control or be gone first;
// a binding whose store is gone does nothing.
//
//   SettingsBinding::bindToggle(checkBox, SettingsKeys::autoPinResultAfterTranslation, store);
//   combo->addItem(u"标准"_s, 3);                       // values as item data
//   SettingsBinding::bindCombo(combo, SettingsKeys::overlayDimLevel, store);
//   SettingsBinding::bindText(editor, SettingsKeys::protectedTermsRaw, store);
namespace SettingsBinding {

// A checkable button (QCheckBox, a switch). A stored text that is no Boolean reads false.
void bindToggle(QAbstractButton *toggle, const SettingKey &key, SettingsStore &store);

// A combo box whose items carry their values as Qt::UserRole data. Items added or
// removed later re-select the stored value.
void bindCombo(QComboBox *combo, const SettingKey &key, SettingsStore &store);

// A segmented choice: the checkable buttons of `group`, values[i] belonging to the i-th
// button added to it (QButtonGroup::buttons() order).
void bindChoice(QButtonGroup *group, const QList<QVariant> &values, const SettingKey &key,
                SettingsStore &store);

// Text editors. A QLineEdit writes on textEdited. A QPlainTextEdit writes on a change
// its document records for undo, which setPlainText() does not; keep its undo enabled.
void bindText(QLineEdit *editor, const SettingKey &key, SettingsStore &store);
void bindText(QPlainTextEdit *editor, const SettingKey &key, SettingsStore &store);

} // namespace SettingsBinding
