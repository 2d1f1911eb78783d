// The trading pack's pieces the main bundle holds: its client and its error.

export { TraderApiClient, traderQuery, type Market, type TraderApi } from './client/TraderApiClient';
export { TraderError, toTraderError } from './client/errors';
