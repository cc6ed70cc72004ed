#pragma once
// The pictures of the windows: SVG files staged with the skins (the store
// field "ENV.SKIN"), drawn at the size they are shown, so that they stay
// sharp and fill their place.

#include <QPixmap>
#include <QSize>

#include <string>

class QLabel;

// The picture drawn to cover the size (its middle kept, edges cut as the
// shape needs); a null pixmap when the file is missing, too large or no
// picture.
QPixmap SkinPicture(const std::string& fileName, const QSize& size);

// Keeps the label showing the picture at the label's size, drawn again when
// the label is shown or resized. Without a picture the label keeps what it had.
void ShowSkinPicture(QLabel& label, const std::string& fileName);
