#pragma once

class Session;

// Local data belongs to one company: after a successful sign-in to another company than
// the stored one, the old company's task tables and announcement are discarded first. The
// drops and the parameters are one transaction: a failure leaves the old company's data and
// its ID as they were (false, nothing shown), so the next sign-in discards them. The
// compaction that follows a discard may fail on its own; the new state then stays.
bool RememberCompany(Session& session);
