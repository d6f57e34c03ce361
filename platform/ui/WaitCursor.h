#pragma once

namespace ui {

// Shows a wait cursor for as long as it lives, and restores the previous cursor however
// the scope is left. Nested ones stack: the cursor returns to the outer one's shape.
class WaitCursor
{
public:
    enum Kind {
        Hourglass, // work of the program itself
        Database // waiting for the database server
    };

    explicit WaitCursor(Kind kind = Hourglass);
    ~WaitCursor();
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

    // Restores the cursor early; the destructor then does nothing more.
    void restore();

private:
    bool active_ = false;
};

} // namespace ui
