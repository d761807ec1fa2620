#pragma once
// The subtitle panel (on/off, size, text colour, background colour) and the
// picture-in-picture panel (window size and screen corner). Both start from the stored
// values and write them only on OK.
#include <QColor>
#include <QString>
#include <QStringList>

#include "ui/settings/setting_panel.h"

class StorageRepository;
class UtilRepository;

class SettingSubtitleWidget : public SettingPanel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by the settings screen")
    Q_PROPERTY(bool subtitleEnabled READ subtitleEnabled WRITE setSubtitleEnabled NOTIFY valuesChanged)
    Q_PROPERTY(double size READ size NOTIFY valuesChanged)
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY valuesChanged)  // "40px"
    Q_PROPERTY(QColor textColor READ textColor NOTIFY valuesChanged)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor NOTIFY valuesChanged)
    // Titles and icons of the four rows.
    Q_PROPERTY(QStringList rowTitles READ rowTitles CONSTANT)

public:
    static constexpr double kMinSize = 10;
    static constexpr double kMaxSize = 60;

    SettingSubtitleWidget(StorageRepository* storage, UtilRepository* util, QObject* parent = nullptr);

    bool subtitleEnabled() const { return enabled_; }
    void setSubtitleEnabled(bool enabled);
    double size() const { return size_; }
    QString sizeText() const;
    QColor textColor() const { return QColor::fromRgba(textColor_); }
    QColor backgroundColor() const { return QColor::fromRgba(backgroundColor_); }
    quint32 textArgb() const { return textColor_; }
    quint32 backgroundArgb() const { return backgroundColor_; }
    QStringList rowTitles() const;

    Q_INVOKABLE void increaseSize();
    Q_INVOKABLE void decreaseSize();
    // Opens the colour picker over the panel for the text (false) or background colour.
    Q_INVOKABLE void pickColor(bool background);
    void setColor(bool background, QColor color);

    // Writes "subtitle-background-color", "subtitle-color", "subtitle-enabled" and
    // "subtitle-size", in this order, and closes.
    void ok() override;

signals:
    void valuesChanged();

protected:
    // Rows 0 (on/off) to 3 (background): Up and Down move; Left and Right change the size;
    // Enter or Space switch subtitles or open the picker.
    bool handleContentKey(int key) override;

private:
    StorageRepository* storage_;
    bool enabled_ = true;
    double size_ = 40;
    quint32 textColor_ = 0xFFFFFFFF;
    quint32 backgroundColor_ = 0xDD000000;
};

class SettingPictureWidget : public SettingPanel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by the settings screen")
    Q_PROPERTY(double size READ size NOTIFY valuesChanged)
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY valuesChanged)
    Q_PROPERTY(int position READ position WRITE choosePosition NOTIFY valuesChanged)
    Q_PROPERTY(QStringList rowTitles READ rowTitles CONSTANT)

public:
    static constexpr double kMinSize = 150;
    static constexpr double kMaxSize = 500;
    static constexpr double kStep = 20;

    SettingPictureWidget(StorageRepository* storage, UtilRepository* util, QObject* parent = nullptr);

    double size() const { return size_; }
    QString sizeText() const;
    int position() const { return position_; }
    QStringList rowTitles() const;

    Q_INVOKABLE void increaseSize();
    Q_INVOKABLE void decreaseSize();
    // 0 bottom right, 1 top right, 2 top left, 3 bottom left.
    Q_INVOKABLE void choosePosition(int position);

    // Writes "pip-size" and then "pip-position", and closes.
    void ok() override;

signals:
    void valuesChanged();

protected:
    // Row 0 the size, row 1 the corner: Up and Down move, Left and Right change.
    bool handleContentKey(int key) override;

private:
    StorageRepository* storage_;
    double size_ = 300;
    int position_ = 0;
};
