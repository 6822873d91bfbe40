#pragma once

#include <QByteArray>

// The small logo the demo company starts with (server/demo/logo.jpg, built in).
QByteArray DemoLogo();
