// Addresses the user types for a site or a store, turned into the one form Korvi connects to.

export const SHOP_SUFFIX = '.myshopify.com';

/** A WordPress site's address: https only, without trailing slashes; null when there is none or it is refused. */
export function siteAddress(typed: string): string | null {
  const value = typed.trim().replace(/\/+$/, '');
  if (!value) return null;
  const url = /^[a-z]+:\/\//i.test(value) ? value : `https://${value}`;
  if (!/^https:\/\/./i.test(url)) return null;
  return url;
}

/** A Shopify store's address (`name.myshopify.com`), from a name, the store domain or an admin URL; null otherwise. */
export function shopAddress(typed: string): string | null {
  let value = typed.trim().toLowerCase().replace(/^https?:\/\//, '');
  value = value.split('/')[0];
  if (value && !value.includes('.')) value += SHOP_SUFFIX;
  return /^[a-z0-9][a-z0-9-]*\.myshopify\.com$/.test(value) ? value : null;
}

export interface SiteInfo {
  woocommerce?: boolean;
  seo?: string | null;
  currency?: string | null;
  plan?: string | null;
  woocommerce_error?: string | null;
}

export interface SiteConnection {
  id: string;
  platform: 'wordpress' | 'shopify' | string;
  label?: string | null;
  url?: string | null;
  status?: string;
  detail?: string | null;
  info?: SiteInfo | null;
}

const SEO_NAMES: Record<string, string> = { yoast: 'Yoast SEO', rank_math: 'Rank Math' };

/** What Korvi knows of the site: its kind, its SEO plug-in and its currency. */
export function siteFacts(c: SiteConnection): string {
  const info = c.info ?? {};
  const facts =
    c.platform === 'shopify'
      ? [info.plan ? `Shopify ${info.plan}` : 'Shopify', info.currency]
      : [info.woocommerce ? 'WooCommerce' : 'WordPress', info.seo ? SEO_NAMES[info.seo] : null, info.currency];
  return facts.filter(Boolean).join(' · ');
}

export const asConnections = (r: unknown): SiteConnection[] => {
  const list = (r as { connections?: unknown } | null)?.connections;
  return Array.isArray(list) ? (list as SiteConnection[]).filter((c) => c && typeof c.id === 'string') : [];
};
