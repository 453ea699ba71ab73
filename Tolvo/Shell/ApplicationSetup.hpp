#pragma once

class QApplication;

namespace tolvo::app {

// What the application is given before its first window: the names it shows and is known by, its
// style and the readable placeholders. main() and the benchmarks' start probe both go through here, so
// that the probe starts the application main() starts.
void prepareApplication(QApplication& application);

} // namespace tolvo::app
