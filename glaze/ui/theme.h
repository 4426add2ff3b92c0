#pragma once

#include <QColor>
#include <QFont>
#include <QMargins>

#include <array>

class QPainter;
class QWidget;

namespace glaze {

// The kinds of element the UI kit and the screens paint. Each has a look per state in the window's theme.
enum class ThemeElement {
    Page,
    Text,
    Title,
    Caption,
    Button,
    ListRow,
    Card,
    TextField,
    Drawer,
    BottomSheet,
    Dialog,
    SnackBar,
    Toast,
    ColumnRow,      // a row of a browsing column
    MenuRow,        // a row of the main menu
    FilterRow,      // a category or channel of the filter screens
    PosterCard,     // a tile of the poster grid
    BarButton,      // a text button of a page's top bar
    TrackRow,       // a choice of the track dialogs; the border colour draws its icon
    SheetCard,      // a card of the control sheet's rows
    Panel,          // a raised panel that holds a list on a dimmed page
    Heading,        // the title of a panel
    PageHeader,     // the title bar of a list page
    OverlayPanel,   // a panel floating over the video (the track dialogs)
    ControlBar,     // a bar of controls over the video and its hints
    ControlButton,  // a button of such a bar: disabled ones are drawn at half opacity, the chosen one framed
    VideoTile,      // a tile of the multi-view grid: the active one focused, the one being moved selected
    PromptPanel,    // a prompt over the video (the next-episode offer)
    AcceptButton,   // a prompt's button that goes ahead; the chosen one focused
    DeclineButton,  // a prompt's button that declines; the chosen one focused
    Placeholder,    // the box that stands in for a picture that could not be loaded
    QuestionAlert,  // an alert that asks how to go on (the filter screens' questions)
    ConfirmAlert,   // an alert that confirms a step that cannot be undone
    InfoAlert,      // an alert that only informs (the app's version)
    Count,
};

// Selected: the remembered choice of a list that does not have the keys (a column the cursor has left).
enum class ThemeState { Normal, Focused, Disabled, Selected, Count };

// How one element looks in one state: what a painter needs, in one place.
struct ElementLook {
    QColor background = Qt::transparent;
    QColor foreground = Qt::white;
    QColor border = Qt::transparent;
    int borderWidth = 0;
    int radius = 0;
    QMargins padding;
    QFont font;

    bool operator==(const ElementLook&) const = default;
};

// One window's theme: colours, fonts, radii, spacing and the look of each element, focused look included (the
// cursor of a keyboard-driven screen). Every painter of the window reads it instead of carrying its own style
// sheet. A change of the window's theme is announced by its UiKit (themeChanged). GUI thread only.
class Theme {
public:
    struct Colours {
        QColor background = QColor(0, 0, 0);
        QColor surface = QColor(33, 33, 33);
        QColor onSurface = QColor(255, 255, 255);
        QColor muted = QColor(117, 117, 117);
        QColor accent = QColor(76, 175, 80);
        QColor focus = QColor(255, 255, 255);
        QColor error = QColor(229, 57, 53);
        QColor scrim = QColor(0, 0, 0, 204);   // drawers: black at 80 %
        QColor barrier = Qt::transparent;      // dialogs: transparent barrier
        QColor sheet = QColor(0, 128, 0, 64);  // bottom sheet: green at 25 %
        QColor danger = QColor(244, 67, 54);
        QColor warning = QColor(255, 152, 0);
        QColor secondaryText = QColor(189, 189, 189);
        QColor dimText = QColor(255, 255, 255, 179);  // white at 70 %
        QColor rule = QColor(160, 160, 164);          // header lines and their text
        QColor separator = QColor(255, 255, 255, 60);
        QColor faintRule = QColor(255, 255, 255, 40);
        QColor divider = QColor(97, 97, 97);
        QColor inactive = QColor(158, 158, 158);
        QColor hairline = QColor(255, 255, 255, 31);
        QColor shade = QColor(0, 0, 0, 128);      // behind a row of controls on the video
        QColor deepShade = QColor(0, 0, 0, 160);  // behind a status strip on the video
        QColor dropShadow = QColor(0, 0, 0, 90);
        QColor info = QColor(33, 150, 243);                // blue: loading, the start-up screen, focused dialog rows
        QColor alert = QColor(255, 82, 82);                // red accent: retrying
        QColor ringTrack = QColor(255, 255, 255, 77);      // the unfilled track of a progress ring: white at 30 %
        QColor dialogScrim = QColor(0, 0, 0, 222);         // behind a dialog's options: black at 87 %
        QColor dimPage = QColor(0, 0, 0, 200);             // a page that dims the screen under its panel
        QColor darkPage = QColor(18, 18, 18);              // an opaque list page
        QColor highlight = QColor(33, 150, 243, 128);      // a focused dialog option: blue at 50 %
        QColor faintHighlight = QColor(33, 150, 243, 51);  // the chosen button of a dialog's row: blue at 20 %
    };
    struct Spacing {
        int small = 4;
        int medium = 8;
        int large = 16;
        int huge = 24;
    };
    struct Radii {
        int small = 4;
        int medium = 8;
        int large = 16;
    };
    struct Sizes {
        int drawerWidth = 304;
        int drawerEdgeDragWidth = 60;
        int bottomSheetMinHeight = 200;
        int snackBarMaxWidth = 640;
        int focusRingWidth = 2;
    };

    Theme();

    // The theme of the window that widget is in (the default theme when the window has no UI kit).
    static const Theme& of(const QWidget* widget);

    [[nodiscard]] const Colours& colours() const { return _colours; }
    [[nodiscard]] const Spacing& spacing() const { return _spacing; }
    [[nodiscard]] const Radii& radii() const { return _radii; }
    [[nodiscard]] const Sizes& sizes() const { return _sizes; }
    [[nodiscard]] QFont font(ThemeElement element) const { return look(element).font; }

    // The look of an element in a state; a state without its own look falls back to Normal.
    [[nodiscard]] const ElementLook& look(ThemeElement element, ThemeState state = ThemeState::Normal) const;
    // The state a widget is in now: disabled, focused (it or its focus proxy holds focus) or normal.
    [[nodiscard]] static ThemeState stateOf(const QWidget* widget);

    void setLook(ThemeElement element, ThemeState state, const ElementLook& look);
    void setColours(const Colours& colours);

    // Paints an element's box (background, border, rounded corners) into rect with its look.
    void paintBox(QPainter& painter, const QRectF& rect, const ElementLook& look) const;
    // Gives a widget the element's palette and font (for stock widgets that paint from the palette).
    void apply(QWidget* widget, ThemeElement element) const;
    // Fills a page with the theme's background, so that nothing under it (a playing video) shows through.
    void fillOpaque(QWidget* page) const;

private:
    void buildLooks();
    void buildListLooks();
    void buildPromptLooks();

    Colours _colours;
    Spacing _spacing;
    Radii _radii;
    Sizes _sizes;
    std::array<std::array<ElementLook, static_cast<int>(ThemeState::Count)>, static_cast<int>(ThemeElement::Count)>
        _looks;
    std::array<std::array<bool, static_cast<int>(ThemeState::Count)>, static_cast<int>(ThemeElement::Count)> _hasLook{};
};

}  // namespace glaze
