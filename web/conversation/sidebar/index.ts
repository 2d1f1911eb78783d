export { Sidebar, type SidebarActions, type SidebarProps } from './Sidebar';
