#pragma once

class GridModel;
class Session;

// Deletes the tasks of the grid's selected rows on the server, after the user's Yes to the
// question naming the rows. Bottom row first; each task the server deletes leaves the grid
// and the grid's table (its tag); a refused one stays and its error text is shown. The
// progress window counts the rows.
void DeleteSelectedTasks(Session& session, GridModel& grid);
