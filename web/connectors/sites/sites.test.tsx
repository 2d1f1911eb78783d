import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { api } from '../../core/apiTable';
import { shopAddress, siteAddress, siteFacts } from './address';
import { ShopifyForm, WordPressForm } from './SiteForms';

vi.mock('../../core/apiTable', () => ({ api: { connectWordPress: vi.fn(async () => ({})), connectShopify: vi.fn(async () => ({})) } }));
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe('site and store addresses', () => {
  it.each([
    ['blog.example.com', 'https://blog.example.com'],
    ['  https://blog.example.com//  ', 'https://blog.example.com'],
    ['HTTPS://Blog.example.com/', 'HTTPS://Blog.example.com'],
    ['https://example.com/news/', 'https://example.com/news'],
    ['http://blog.example.com', null],
    ['ftp://blog.example.com', null],
    ['   ', null],
  ])('siteAddress(%j) is %j', (typed, url) => expect(siteAddress(typed)).toBe(url));

  it.each([
    ['mystore', 'mystore.myshopify.com'],
    [' My-Store.myshopify.com ', 'my-store.myshopify.com'],
    ['https://admin-7.myshopify.com/admin/products', 'admin-7.myshopify.com'],
    ['my_store', null],
    ['-store', null],
    ['shop.example.com', null],
    ['', null],
  ])('shopAddress(%j) is %j', (typed, shop) => expect(shopAddress(typed)).toBe(shop));

  it.each([
    [{ platform: 'wordpress', info: { woocommerce: true, seo: 'rank_math', currency: 'EUR' } }, 'WooCommerce · Rank Math · EUR'],
    [{ platform: 'wordpress', info: { woocommerce: false, seo: null } }, 'WordPress'],
    [{ platform: 'shopify', info: { plan: 'Basic', currency: 'USD' } }, 'Shopify Basic · USD'],
    [{ platform: 'shopify', info: null }, 'Shopify'],
  ])('siteFacts of %j', (c, facts) => expect(siteFacts({ id: 's', ...c })).toBe(facts));
});

const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });

describe('the site forms', () => {
  it('refuses a plain http site and sends the https address, the trimmed username and the password as typed', async () => {
    const onDone = vi.fn();
    render(<WordPressForm onDone={onDone} onError={() => {}} />);
    fireEvent.click(button('Connect a WordPress site'));
    type('Site address', 'http://blog.example.com');
    type('WordPress username', ' ann ');
    type('Application Password', ' abcd efgh ');
    expect(screen.getByRole('alert').textContent).toBe('Korvi only connects over https://.');
    expect(button('Save on this computer and connect').disabled).toBe(true);
    type('Site address', 'blog.example.com/');
    expect(screen.queryByRole('alert')).toBeNull();
    fireEvent.click(button('Save on this computer and connect'));
    await waitFor(() => expect(onDone).toHaveBeenCalled());
    expect(vi.mocked(api.connectWordPress)).toHaveBeenCalledWith('https://blog.example.com', 'ann', ' abcd efgh ');
  });

  it('keeps the form and its secret when the store refuses, and sends a token once switched to one', async () => {
    vi.mocked(api.connectShopify).mockRejectedValueOnce(new Error('400: Shopify didn’t accept that access token.'));
    const onError = vi.fn();
    render(<ShopifyForm onDone={() => {}} onError={onError} />);
    fireEvent.click(button('Connect a Shopify store'));
    type('Store address', 'My-Store');
    fireEvent.click(button('I already have an older custom app’s access token'));
    type('Admin API access token', ' shpat_x ');
    fireEvent.click(button('Save on this computer and connect'));
    await waitFor(() => expect(onError).toHaveBeenCalled());
    expect(vi.mocked(api.connectShopify)).toHaveBeenCalledWith({ shop: 'my-store.myshopify.com', access_token: 'shpat_x' });
    expect((screen.getByLabelText('Admin API access token') as HTMLInputElement).value).toBe(' shpat_x ');
  });
});
