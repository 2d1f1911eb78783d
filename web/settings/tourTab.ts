/** Asks the open settings dialog to show a tab (the tour walks the tabs this way). */
export const TOUR_TAB_EVENT = 'korvi-tour-tab';
