<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="zh_CN">
<context>
    <name>LinkModePage</name>
    <message>
        <source>TCP server mode</source>
        <translation>TCP 服务器模式</translation>
    </message>
    <message>
        <source>TCP client mode</source>
        <translation>TCP 客户端模式</translation>
    </message>
    <message>
        <source>UDP mode</source>
        <translation>UDP 模式</translation>
    </message>
</context>
<context>
    <name>nw</name>
    <message>
        <source>Nodeweave Utility V5.20</source>
        <translation>Nodeweave 管理工具 V5.20</translation>
    </message>
    <message>
        <source>Management utility has been executed.</source>
        <translation>管理工具已在运行。</translation>
    </message>
    <message>
        <source>Unable to create a File Mapping Object for Constructing a Ring!!</source>
        <translation>无法创建用于构建环网的文件映射对象！！</translation>
    </message>
    <message>
        <source>Warning! Internal data for previous settings are corrupted! Please check registry settings at HKEY_CURRENT_USER\Software\Corvane\Portlyn VX.X.X</source>
        <translation>警告！先前设置的内部数据已损坏！请检查注册表设置 HKEY_CURRENT_USER\Software\Corvane\Portlyn VX.X.X</translation>
    </message>
    <message>
        <source>Enter an integer between %d and %d.</source>
        <translation>请输入介于 %d 和 %d 之间的整数。</translation>
    </message>
    <message>
        <source>Enter an integer.</source>
        <translation>请输入整数。</translation>
    </message>
    <message>
        <source>Invalid settings of device address !</source>
        <translation>设备地址设置无效！</translation>
    </message>
    <message>
        <source>Issuing transmission of a range of unicast packets might  involve some security detection!</source>
        <translation>发送一个范围的单播数据包可能会触发安全检测！</translation>
    </message>
    <message>
        <source>Searching devices by IP addresses...</source>
        <translation>正在按 IP 地址搜索设备...</translation>
    </message>
    <message>
        <source>The 'From' MAC address is above 'To' MAC address .</source>
        <translation>“起始”MAC 地址大于“结束”MAC 地址。</translation>
    </message>
    <message>
        <source>The IP Address is invalid.</source>
        <translation>IP 地址无效。</translation>
    </message>
    <message>
        <source>The MAC Address is invalid.</source>
        <translation>MAC 地址无效。</translation>
    </message>
    <message>
        <source>You didn't select any MAC address in the 'Select MAC addresses' area. 
Please don't forget to choose them in the next time.</source>
        <translation>您没有在“选择 MAC 地址”区域中选择任何 MAC 地址。
下次请记得选择。</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>'!': for duplicated IP address</source>
        <translation>'!'：IP 地址重复</translation>
    </message>
    <message>
        <source>'?': for duplicated MAC address</source>
        <translation>'?'：MAC 地址重复</translation>
    </message>
    <message>
        <source>'+': for login already</source>
        <translation>'+'：已登录</translation>
    </message>
    <message>
        <source>'&lt;': for device being located</source>
        <translation>'&lt;'：正在定位设备</translation>
    </message>
    <message>
        <source>'@': DHCP mode is enabled</source>
        <translation>'@'：已启用 DHCP 模式</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>No</source>
        <translation>否</translation>
    </message>
    <message>
        <source>IP Collide:</source>
        <translation>IP 冲突：</translation>
    </message>
    <message>
        <source>Login:</source>
        <translation>登录：</translation>
    </message>
    <message>
        <source>No.</source>
        <translation>序号</translation>
    </message>
    <message>
        <source>Caution</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>型号</translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation>IP 地址</translation>
    </message>
    <message>
        <source>MAC Address</source>
        <translation>MAC 地址</translation>
    </message>
    <message>
        <source>Host Name</source>
        <translation>主机名</translation>
    </message>
    <message>
        <source>Kernel</source>
        <translation>内核</translation>
    </message>
    <message>
        <source>AP Information</source>
        <translation>应用程序信息</translation>
    </message>
    <message>
        <source>This device  ( %s,  IP:%d.%d.%d.%d) does not support login process. </source>
        <translation>此设备（%s，IP:%d.%d.%d.%d）不支持登录。</translation>
    </message>
    <message>
        <source>Login to the device ( %s,  IP:%d.%d.%d.%d) successfully! Now you can config the settings of COMs!</source>
        <translation>已成功登录设备（%s，IP:%d.%d.%d.%d）！现在可以配置 COM 端口设置了！</translation>
    </message>
    <message>
        <source>Could not login to the device (%s,  IP:%d.%d.%d.%d)!
Please try it later.</source>
        <translation>无法登录设备（%s，IP:%d.%d.%d.%d）！
请稍后再试。</translation>
    </message>
    <message>
        <source>Could not login to the device (%s,  IP:%d.%d.%d.%d)!
Either the device does not support Login service; or please use 'ping' command to confirm the device can be reached first.</source>
        <translation>无法登录设备（%s，IP:%d.%d.%d.%d）！
该设备可能不支持登录服务；或请先用“ping”命令确认设备可以访问。</translation>
    </message>
    <message>
        <source>The device's IP and PC's IP are in different sub-network. It will take time to wait timeout if the device can not be accessed by the gateway(router).</source>
        <translation>设备的 IP 与本机 IP 不在同一子网。如果网关（路由器）无法访问该设备，需要等待超时。</translation>
    </message>
    <message>
        <source>Logout from the device (%s, IP:%d.%d.%d.%d) .</source>
        <translation>已从设备（%s，IP:%d.%d.%d.%d）注销。</translation>
    </message>
    <message>
        <source>The device (%s, %d.%d.%d.%d) password has been changed.
Please use the new password to login from now on.</source>
        <translation>设备（%s，%d.%d.%d.%d）的密码已更改。
今后请使用新密码登录。</translation>
    </message>
    <message>
        <source>The device (%s, %d.%d.%d.%d) can not change the password for you. 
Please try it later.</source>
        <translation>设备（%s，%d.%d.%d.%d）无法为您更改密码。
请稍后再试。</translation>
    </message>
    <message>
        <source>You haven't login to the device (%s, %d.%d.%d.%d). 
Please login to the device first.</source>
        <translation>您尚未登录设备（%s，%d.%d.%d.%d）。
请先登录该设备。</translation>
    </message>
    <message>
        <source>The user name for %s ( %d.%d.%d.%d ) is invalid!</source>
        <translation>%s（%d.%d.%d.%d）的用户名无效！</translation>
    </message>
    <message>
        <source>The characters of password is too long!</source>
        <translation>密码字符过长！</translation>
    </message>
    <message>
        <source>Your new password entries did not match, 
please retype them.</source>
        <translation>两次输入的新密码不一致，
请重新输入。</translation>
    </message>
    <message>
        <source>The characters of new password is too long!</source>
        <translation>新密码字符过长！</translation>
    </message>
    <message>
        <source>Connecting to the device...</source>
        <translation>正在连接设备...</translation>
    </message>
    <message>
        <source>Logging in to the device...</source>
        <translation>正在登录设备...</translation>
    </message>
    <message>
        <source>Logging in to the devices...</source>
        <translation>正在登录各设备...</translation>
    </message>
    <message>
        <source>Changing the password...</source>
        <translation>正在更改密码...</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>确定(&amp;O)</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>取消(&amp;C)</translation>
    </message>
    <message>
        <source>Please set the appropriate IP settings for this device (%s, %d.%d.%d.%d).</source>
        <translation>请为此设备设置合适的 IP 参数（%s, %d.%d.%d.%d）。</translation>
    </message>
    <message>
        <source>The characters of SNMP name is too long!</source>
        <translation>SNMP 名称的字符过长！</translation>
    </message>
    <message>
        <source>The first value of IP/Gateway must be between 1 to 223.</source>
        <translation>IP/网关的第一个值必须介于 1 到 223 之间。</translation>
    </message>
    <message>
        <source>The IP/Gateway cannot be a network address in the subnet network.</source>
        <translation>IP/网关不能是子网中的网络地址。</translation>
    </message>
    <message>
        <source>The IP/Gateway cannot be a broadcast address in the subnet network.</source>
        <translation>IP/网关不能是子网中的广播地址。</translation>
    </message>
    <message>
        <source>The static IP address that was just configured is already in use on the network. Do you want to continue?</source>
        <translation>刚刚设置的静态 IP 地址已在网络中使用。是否继续？</translation>
    </message>
    <message>
        <source>Checking whether %d.%d.%d.%d is in use...</source>
        <translation>正在检查 %d.%d.%d.%d 是否已被使用...</translation>
    </message>
    <message>
        <source>For some models, the devices will restart to make the configurations work. Please wait a moment !!!<byte value="xd" />
If the configurations were not changed, it may be something wrong in user name, password or IP configuration. Please check these again !</source>
        <translation>部分型号的设备将重新启动以使配置生效，请稍候！！！
如果配置没有改变，可能是用户名、密码或 IP 配置有误，请再检查一遍！</translation>
    </message>
    <message>
        <source>The request could not be sent to the device (%s, %d.%d.%d.%d).</source>
        <translation>无法向设备（%s, %d.%d.%d.%d）发送请求。</translation>
    </message>
    <message>
        <source>This function is only available for some specific models. Please make sure what you are doing.</source>
        <translation>此功能仅适用于某些特定型号。请确认您清楚自己在做什么。</translation>
    </message>
    <message>
        <source>Connect Failed by %s</source>
        <translation>连接失败：%s</translation>
    </message>
    <message>
        <source>Connect failed after retry SO_RCVTIMEO from 1 sec to 8 sec</source>
        <translation>连接失败（已将接收超时从 1 秒逐步增加到 8 秒重试）</translation>
    </message>
    <message>
        <source>Setsockopt error, error code: %d</source>
        <translation>设置套接字选项出错，错误代码：%d</translation>
    </message>
    <message>
        <source>The "%s" dialog is not available here.</source>
        <translation>此处无法显示“%s”对话框。</translation>
    </message>
    <message>
        <source>&amp;Continue</source>
        <translation>继续(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>退出(&amp;Q)</translation>
    </message>
    <message>
        <source>&amp;Overwrite</source>
        <translation>覆盖(&amp;O)</translation>
    </message>
    <message>
        <source>&amp;Skip</source>
        <translation>跳过(&amp;S)</translation>
    </message>
    <message>
        <source>The characters of SNMP location is too long!</source>
        <translation>SNMP 位置的字符太长！</translation>
    </message>
    <message>
        <source>The characters of SNMP contact is too long!</source>
        <translation>SNMP 联系人的字符太长！</translation>
    </message>
    <message>
        <source>Can not successfully set SNMP properties to the device(%s, %d.%d.%d.%d)!</source>
        <translation>无法成功为设备(%s, %d.%d.%d.%d)设置 SNMP 属性！</translation>
    </message>
    <message>
        <source>Set SNMP' properties to devices successfully!</source>
        <translation>已成功为设备设置 SNMP 属性！</translation>
    </message>
    <message>
        <source>Failed to save the setting of %s (%d.%d.%d.%d) to 
%s !</source>
        <translation>无法将设备 %s (%d.%d.%d.%d) 的设置保存到
%s ！</translation>
    </message>
    <message>
        <source>Successfully save the devices' setting to files!</source>
        <translation>已成功将设备设置保存到文件！</translation>
    </message>
    <message>
        <source>%s
This file already exists.
Replace existing file?</source>
        <translation>%s
此文件已存在。
要替换现有文件吗？</translation>
    </message>
    <message>
        <source>You can not save a file has read only attribute!</source>
        <translation>不能保存到只读文件！</translation>
    </message>
    <message>
        <source>Failed to set device setting to the device (%s, %d.%d.%d.%d) !</source>
        <translation>无法将设置写入设备 (%s, %d.%d.%d.%d) ！</translation>
    </message>
    <message>
        <source>Successfully set the device setting to devices!</source>
        <translation>已成功将设置写入设备！</translation>
    </message>
    <message>
        <source>Can not apply to the device which has different model!</source>
        <translation>不能应用到型号不同的设备！</translation>
    </message>
    <message>
        <source>The connection has been built in this device. If you configure this device's COMs, the connection will be lost. Do you want to  continue?</source>
        <translation>此设备上已建立连接。如果配置此设备的 COM 端口，连接将会断开。是否继续？</translation>
    </message>
    <message>
        <source>The settings file cannot be used:
%s</source>
        <translation>无法使用此设置文件：
%s</translation>
    </message>
    <message>
        <source>Reading the device settings</source>
        <translation>正在读取设备设置</translation>
    </message>
    <message>
        <source>Writing the device settings</source>
        <translation>正在写入设备设置</translation>
    </message>
    <message>
        <source>System settings</source>
        <translation>系统设置</translation>
    </message>
    <message>
        <source>COM%d</source>
        <translation>COM%d</translation>
    </message>
    <message>
        <source>You didn't select any IP address in the list. Only the selected entries are searched: please select them.</source>
        <translation>您没有在列表中选择任何 IP 地址。只搜索选中的条目：请选择它们。</translation>
    </message>
    <message>
        <source>The settings cannot be kept in "%s": %s
What you change in this session will be lost when the program ends.</source>
        <translation>无法将设置保存在“%s”中：%s
本次会话中的更改将在程序结束时丢失。</translation>
    </message>
    <message>
        <source>%s
Until it is mended every device is configured as a "Normal" one.</source>
        <translation>%s
在修复之前，所有设备都将按“Normal”类型配置。</translation>
    </message>
    <message>
        <source>Two devices answer at %d.%d.%d.%d: a connection cannot tell them apart, so nothing was sent. Give one of them another address first.</source>
        <translation>有两台设备在 %d.%d.%d.%d 应答：连接无法区分它们，因此未发送任何内容。请先为其中一台设置其他地址。</translation>
    </message>
    <message>
        <source>RS232</source>
        <translation>RS232</translation>
    </message>
    <message>
        <source>RS485</source>
        <translation>RS485</translation>
    </message>
    <message>
        <source>RS422</source>
        <translation>RS422</translation>
    </message>
    <message>
        <source>%d bits</source>
        <translation>%d 位</translation>
    </message>
    <message>
        <source>%d bit</source>
        <translation>%d 位</translation>
    </message>
    <message>
        <source>None</source>
        <translation>无</translation>
    </message>
    <message>
        <source>Odd</source>
        <translation>奇校验</translation>
    </message>
    <message>
        <source>Even</source>
        <translation>偶校验</translation>
    </message>
    <message>
        <source>Mark</source>
        <translation>标记</translation>
    </message>
    <message>
        <source>Space</source>
        <translation>空格</translation>
    </message>
    <message>
        <source>AUTO </source>
        <translation>自动 </translation>
    </message>
    <message>
        <source>%d ms </source>
        <translation>%d 毫秒 </translation>
    </message>
    <message>
        <source>%d ms</source>
        <translation>%d 毫秒</translation>
    </message>
    <message>
        <source>%d Bytes</source>
        <translation>%d 字节</translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation>启用</translation>
    </message>
    <message>
        <source>Disabled</source>
        <translation>禁用</translation>
    </message>
    <message>
        <source>Xon/Xoff</source>
        <translation>Xon/Xoff</translation>
    </message>
    <message>
        <source>Hardware</source>
        <translation>硬件</translation>
    </message>
    <message>
        <source>TCP server mode / Virtual COM: </source>
        <translation>TCP 服务器模式 / 虚拟 COM：</translation>
    </message>
    <message>
        <source>Local port: %d</source>
        <translation>本地端口：%d</translation>
    </message>
    <message>
        <source>Special IP address: %d.%d.%d.%d</source>
        <translation>指定 IP 地址：%d.%d.%d.%d</translation>
    </message>
    <message>
        <source>Max connections: %d</source>
        <translation>最大连接数：%d</translation>
    </message>
    <message>
        <source>TCP client mode / Virtual COM: </source>
        <translation>TCP 客户端模式 / 虚拟 COM：</translation>
    </message>
    <message>
        <source>Destination IP address: %d.%d.%d.%d</source>
        <translation>目标 IP 地址：%d.%d.%d.%d</translation>
    </message>
    <message>
        <source>Destination port: %d</source>
        <translation>目标端口：%d</translation>
    </message>
    <message>
        <source>TCP client mode / Second connection: </source>
        <translation>TCP 客户端模式 / 第二连接：</translation>
    </message>
    <message>
        <source>Second: IP %d.%d.%d.%d, Port %d</source>
        <translation>第二连接：IP %d.%d.%d.%d，端口 %d</translation>
    </message>
    <message>
        <source>UDP mode</source>
        <translation>UDP 模式</translation>
    </message>
    <message>
        <source>Group %d: </source>
        <translation>组 %d：</translation>
    </message>
    <message>
        <source>Port: %d, IP: %d.%d.%d.%d ~ %d.%d.%d.%d</source>
        <translation>端口：%d，IP：%d.%d.%d.%d ~ %d.%d.%d.%d</translation>
    </message>
    <message>
        <source>Lan 1: IP address from %d.%d.%d.%d to %d.%d.%d.%d,
             Destination Port  %d,  Local Port %d</source>
        <translation>网口 1：IP 地址从 %d.%d.%d.%d 到 %d.%d.%d.%d，
             目标端口 %d，本地端口 %d</translation>
    </message>
    <message>
        <source>Lan 2: IP address from %d.%d.%d.%d to %d.%d.%d.%d,
             Destination Port  %d,  Local Port %d</source>
        <translation>网口 2：IP 地址从 %d.%d.%d.%d 到 %d.%d.%d.%d，
             目标端口 %d，本地端口 %d</translation>
    </message>
    <message>
        <source>Packet delimiter(Network to Serial):</source>
        <translation>分包规则（网络到串口）：</translation>
    </message>
    <message>
        <source>Packet delimiter(Serial to Network):  </source>
        <translation>数据包分隔符（串口到网络）：</translation>
    </message>
    <message>
        <source>Packet delimiter:</source>
        <translation>数据包分隔符：</translation>
    </message>
    <message>
        <source>Keep serial buffer:</source>
        <translation>保留串口缓冲区：</translation>
    </message>
    <message>
        <source>The device is not capable with web function.</source>
        <translation>该设备不具备网页功能。</translation>
    </message>
    <message>
        <source>The web page %s could not be opened: no program is set to open web pages on this desktop.</source>
        <translation>无法打开网页 %s：此桌面没有设置用于打开网页的程序。</translation>
    </message>
    <message>
        <source>No Telnet client is installed on this computer.
Install the Debian package "inetutils-telnet" and try again.</source>
        <translation>此计算机未安装 Telnet 客户端。
请安装 Debian 软件包“inetutils-telnet”后重试。</translation>
    </message>
    <message>
        <source>No terminal emulator was found.
Set the environment variable TERMINAL to your terminal program, or install one that provides x-terminal-emulator (for example the Debian package "xterm").</source>
        <translation>未找到终端模拟器。
请将环境变量 TERMINAL 设为您的终端程序，或安装一个提供 x-terminal-emulator 的终端（例如 Debian 软件包“xterm”）。</translation>
    </message>
    <message>
        <source>%s could not be started: %s</source>
        <translation>无法启动 %s：%s</translation>
    </message>
    <message>
        <source>Connecting to the web server of the device...</source>
        <translation>正在连接设备的网页服务器...</translation>
    </message>
    <message>
        <source>Warning -- the network segment %0d.%0d.%0d.%0d seems to be reserved by Gateway. (such as VPN configuration)
Recommend to isolate Gateway to use this feature!
</source>
        <translation>警告 -- 网段 %0d.%0d.%0d.%0d 似乎已被网关保留（例如 VPN 配置）。
建议隔离网关后再使用此功能！
</translation>
    </message>
    <message>
        <source>The device %d.%d.%d.%d has the netmask %d.%d.%d.%d: its subnet leaves no address for this computer, so it cannot be reached from here.</source>
        <translation>设备 %d.%d.%d.%d 的子网掩码为 %d.%d.%d.%d：其子网中没有可供本计算机使用的地址，因此无法从此处访问该设备。</translation>
    </message>
    <message>
        <source>The device %d.%d.%d.%d has the netmask %d.%d.%d.%d: its subnet is too large to look for a free address in, so it cannot be reached from here.</source>
        <translation>设备 %d.%d.%d.%d 的子网掩码为 %d.%d.%d.%d：其子网过大，无法在其中查找空闲地址，因此无法从此处访问该设备。</translation>
    </message>
    <message>
        <source>This computer's address in the subnet of the device %d.%d.%d.%d could not be added: the program is not allowed to change network addresses (it needs the CAP_NET_ADMIN capability).</source>
        <translation>无法在设备 %d.%d.%d.%d 的子网中为本计算机添加地址：本程序无权更改网络地址（需要 CAP_NET_ADMIN 权限）。</translation>
    </message>
    <message>
        <source>Looking for a free address in the subnet of the device...</source>
        <translation>正在设备所在子网中查找空闲地址...</translation>
    </message>
    <message>
        <source>This function requires exactly two selected devices. Please check your selection.</source>
        <translation>此功能需要恰好选择两台设备。请检查您的选择。</translation>
    </message>
    <message>
        <source>It is invalid for these two selected devices to apply this function. </source>
        <translation>所选的这两台设备不能使用此功能。</translation>
    </message>
    <message>
        <source>The unclick function is just for the linked AW-AW pair.</source>
        <translation>取消连接功能仅适用于已连接的 AW-AW 设备对。</translation>
    </message>
    <message>
        <source>Before you start Linkora function, please make sure one device to be in regular AP mode!</source>
        <translation>启动 Linkora 功能之前，请确认其中一台设备处于常规 AP 模式！</translation>
    </message>
    <message>
        <source>This function will make wireless devices to change the operation mode to be connected via WDS settings. <byte value="xd" />
New SSID will be %s.<byte value="xd" />
Key will be %s.<byte value="xd" />
Please wait for devices to connect...</source>
        <translation>此功能将使无线设备更改工作模式，通过 WDS 设置互相连接。
新的 SSID 为 %s。
密钥为 %s。
请等待设备连接...</translation>
    </message>
    <message>
        <source>This function will make wireless devices to change the operation mode to be connected via Ad hoc settings. <byte value="xd" />
New SSID will be %s.<byte value="xd" />
Key will be %s.<byte value="xd" />
Please wait for devices to connect...</source>
        <translation>此功能将使无线设备更改工作模式，通过 Ad hoc 设置互相连接。
新的 SSID 为 %s。
密钥为 %s。
请等待设备连接...</translation>
    </message>
    <message>
        <source>This function will enable WPS mode of AP!</source>
        <translation>此功能将启用 AP 的 WPS 模式！</translation>
    </message>
    <message>
        <source>No keyring answered, so the login password is kept in your settings file (readable by you only): %s</source>
        <translation>没有可用的密钥环，因此登录密码保存在您的设置文件中（仅您本人可读）：%s</translation>
    </message>
    <message>
        <source>Please set the appropriate SNMP settings for this device (%s, %d.%d.%d.%d).</source>
        <translation>请为此设备 (%s, %d.%d.%d.%d) 设置合适的 SNMP 参数。</translation>
    </message>
    <message>
        <source>Reading the SNMP settings...</source>
        <translation>正在读取 SNMP 设置...</translation>
    </message>
    <message>
        <source>Writing the SNMP settings...</source>
        <translation>正在写入 SNMP 设置...</translation>
    </message>
    <message>
        <source>There is no COM port in Model=%s</source>
        <translation>型号=%s 中没有 COM 端口</translation>
    </message>
    <message>
        <source>COM Ports Setting (%s, %d.%d.%d.%d)</source>
        <translation>COM 端口设置 (%s, %d.%d.%d.%d)</translation>
    </message>
    <message>
        <source>un match %d, %d</source>
        <translation>不匹配 %d, %d</translation>
    </message>
    <message>
        <source>port bind same %d</source>
        <translation>端口绑定相同 %d</translation>
    </message>
    <message>
        <source>Can not successfully set COM properties to COM%d of the device(%s, %d.%d.%d.%d)!</source>
        <translation>无法成功将 COM%d 的 COM 属性设置到设备(%s, %d.%d.%d.%d)！</translation>
    </message>
    <message>
        <source>Set COMs' properties to devices successfully!</source>
        <translation>已成功为设备设置 COM 属性！</translation>
    </message>
    <message>
        <source>The local port has been set to COM%d!</source>
        <translation>该本地端口已被 COM%d 使用！</translation>
    </message>
    <message>
        <source>Reading the COM port settings...</source>
        <translation>正在读取 COM 端口设置...</translation>
    </message>
    <message>
        <source>Writing the settings of COM%d...</source>
        <translation>正在写入 COM%d 的设置...</translation>
    </message>
    <message>
        <source>The port number must be between 1 to 65535.</source>
        <translation>端口号必须介于 1 到 65535 之间。</translation>
    </message>
    <message>
        <source>The port number must be between 0 to 65535.</source>
        <translation>端口号必须介于 0 到 65535 之间。</translation>
    </message>
    <message>
        <source>The IP address can not be 0.0.0.0.</source>
        <translation>IP 地址不能为 0.0.0.0。</translation>
    </message>
    <message>
        <source>The 1-st 3 values of the to-IP and from-IP must be the same.</source>
        <translation>起始 IP 与结束 IP 的前 3 个值必须相同。</translation>
    </message>
    <message>
        <source>The to-IP must be equal or bigger than the from-IP.</source>
        <translation>结束 IP 必须大于或等于起始 IP。</translation>
    </message>
    <message>
        <source>The 1-st set of UDP destination can not be disabled.</source>
        <translation>第 1 组 UDP 目的地不能被禁用。</translation>
    </message>
    <message>
        <source>The firmware is unmatched with the model %s (%d.%d.%d.%d).
Please use the correct firmware version!</source>
        <translation>固件与型号 %s (%d.%d.%d.%d) 不匹配。
请使用正确的固件版本！</translation>
    </message>
    <message>
        <source>Illegal magic string!</source>
        <translation>非法的魔术字符串！</translation>
    </message>
    <message>
        <source>The username or password to the model %s (%d.%d.%d.%d) is invalid!</source>
        <translation>型号 %s (%d.%d.%d.%d) 的用户名或密码无效！</translation>
    </message>
    <message>
        <source>The file hasn't been downloaded to %s (%d.%d.%d.%d).
Please try it later!</source>
        <translation>文件未能下载到 %s (%d.%d.%d.%d)。
请稍后再试！</translation>
    </message>
    <message>
        <source>The device (%s, IP:%d.%d.%d.%d) has been upgraded firmware.</source>
        <translation>设备 (%s, IP:%d.%d.%d.%d) 的固件已升级。</translation>
    </message>
    <message>
        <source>There are totally %d devices which firmware are upgraded successfully.</source>
        <translation>共有 %d 台设备的固件升级成功。</translation>
    </message>
    <message>
        <source>The firmware will be downloaded to an assigned device, please confirm it.</source>
        <translation>固件将下载到指定的设备，请确认。</translation>
    </message>
    <message>
        <source>The file name of AP firmware is invalid!</source>
        <translation>AP 固件的文件名无效！</translation>
    </message>
    <message>
        <source>The file name of Kernel firmware is invalid!</source>
        <translation>内核固件的文件名无效！</translation>
    </message>
    <message>
        <source>Downloading %s to %s (%d.%d.%d.%d)</source>
        <translation>正在将 %s 下载到 %s (%d.%d.%d.%d)</translation>
    </message>
    <message>
        <source>Begin downloading...</source>
        <translation>开始下载...</translation>
    </message>
    <message>
        <source>The firmware file cannot be used:
%s</source>
        <translation>无法使用此固件文件：
%s</translation>
    </message>
    <message>
        <source>The device %s (%d.%d.%d.%d) runs version %s; the file holds version %s.
Download it all the same?</source>
        <translation>设备 %s (%d.%d.%d.%d) 运行的版本为 %s；文件中的版本为 %s。
仍然下载吗？</translation>
    </message>
    <message>
        <source>Preparing the firmware download</source>
        <translation>正在准备固件下载</translation>
    </message>
    <message>
        <source>The download program %s could not be started:
%s</source>
        <translation>无法启动下载程序 %s：
%s</translation>
    </message>
    <message>
        <source>Can not connect to the device!</source>
        <translation>无法连接到设备！</translation>
    </message>
    <message>
        <source>Waiting for the response from the device.......</source>
        <translation>正在等待设备响应.......</translation>
    </message>
    <message>
        <source>Waiting for remote complete signal...</source>
        <translation>正在等待设备完成信号...</translation>
    </message>
    <message>
        <source>Waiting for remote complete signal...
Erase flash complete!</source>
        <translation>正在等待设备完成信号...
闪存擦除完成！</translation>
    </message>
    <message>
        <source>Waiting for remote complete signal...
Update firmware complete!</source>
        <translation>正在等待设备完成信号...
固件更新完成！</translation>
    </message>
    <message>
        <source>Upgrade from Disk</source>
        <translation>从磁盘升级</translation>
    </message>
    <message>
        <source>This model can't allow download parameter function.</source>
        <translation>此型号不支持下载参数功能。</translation>
    </message>
    <message>
        <source>The parameter file name is invalid!</source>
        <translation>参数文件名无效！</translation>
    </message>
    <message>
        <source>The parameter file has been downloaded to %s (%d.%d.%d.%d).</source>
        <translation>参数文件已下载到 %s (%d.%d.%d.%d)。</translation>
    </message>
    <message>
        <source>The parameter file hasn't been downloaded to %s (%d.%d.%d.%d).
Please try it later!</source>
        <translation>参数文件未能下载到 %s (%d.%d.%d.%d)。
请稍后再试！</translation>
    </message>
    <message>
        <source>Downloading %s to %s (%d.%d.%d.%d)
And the device is erasing flash, please wait!</source>
        <translation>正在将 %s 下载到 %s (%d.%d.%d.%d)
设备正在擦除闪存，请稍候！</translation>
    </message>
    <message>
        <source>Username or password error!
Please check and try it again!</source>
        <translation>用户名或密码错误！
请检查后重试！</translation>
    </message>
    <message>
        <source>Login error!
Please check and try it again!</source>
        <translation>登录错误！
请检查后重试！</translation>
    </message>
    <message>
        <source>Connect the device %s (%d.%d.%d.%d) failure!</source>
        <translation>连接设备 %s (%d.%d.%d.%d) 失败！</translation>
    </message>
    <message>
        <source>Download Parameter File from Disk</source>
        <translation>从磁盘下载参数文件</translation>
    </message>
    <message>
        <source>Error opening socket !</source>
        <translation>打开套接字出错！</translation>
    </message>
    <message>
        <source>bind() failed !</source>
        <translation>bind() 失败！</translation>
    </message>
    <message>
        <source>connect() failed !</source>
        <translation>connect() 失败！</translation>
    </message>
    <message>
        <source>The Telnet daemon file "%s" for %s (%d.%d.%d.%d) is missing:
%s</source>
        <translation>Telnet 守护程序文件“%s”（用于 %s (%d.%d.%d.%d)）缺失：
%s</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>nw::gui::AboutDialog</name>
    <message>
        <source>(not known)</source>
        <translation>（未知）</translation>
    </message>
    <message>
        <source>About Management Utility</source>
        <translation>关于管理工具</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>版本：</translation>
    </message>
    <message>
        <source>Build:</source>
        <translation>构建：</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1，%2</translation>
    </message>
    <message>
        <source>Qt:</source>
        <translation>Qt：</translation>
    </message>
    <message>
        <source>Licence:</source>
        <translation>许可：</translation>
    </message>
    <message>
        <source>For use with the maker's devices; provided without warranty.</source>
        <translation>供制造商的设备使用；不提供任何担保。</translation>
    </message>
    <message>
        <source>Settings:</source>
        <translation>设置：</translation>
    </message>
    <message>
        <source>Model file:</source>
        <translation>型号文件：</translation>
    </message>
    <message>
        <source>Open Settings &amp;Folder</source>
        <translation>打开设置文件夹(&amp;F)</translation>
    </message>
</context>
<context>
    <name>nw::gui::AddDeviceDialog</name>
    <message>
        <source>Add a Device</source>
        <translation>添加设备</translation>
    </message>
    <message>
        <source>IP address:</source>
        <translation>IP 地址：</translation>
    </message>
    <message>
        <source>Subnet mask:</source>
        <translation>子网掩码：</translation>
    </message>
    <message>
        <source>Gateway:</source>
        <translation>网关：</translation>
    </message>
    <message>
        <source>Model name:</source>
        <translation>型号名称：</translation>
    </message>
</context>
<context>
    <name>nw::gui::AdvancedDelimiterDialog</name>
    <message>
        <source>Advanced Delimiter Settings</source>
        <translation>高级分隔符设置</translation>
    </message>
    <message>
        <source>Serial to Network Packet Delimiter</source>
        <translation>串口到网络数据包分隔符</translation>
    </message>
    <message>
        <source>Network to Serial Packet Delimiter</source>
        <translation>网络到串口数据包分隔符</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Interval Timeout</source>
        <translation>间隔超时</translation>
    </message>
    <message>
        <source>Max. Bytes</source>
        <translation>最大字节数</translation>
    </message>
    <message>
        <source>Characters</source>
        <translation>字符</translation>
    </message>
    <message>
        <source>(1-30000)ms</source>
        <translation>(1-30000)毫秒</translation>
    </message>
    <message>
        <source>Auto(calculated by baudrate)</source>
        <translation>自动（按波特率计算）</translation>
    </message>
    <message>
        <source>Manual setting</source>
        <translation>手动设置</translation>
    </message>
    <message>
        <source>within one packet 0-1452 bytes</source>
        <translation>每个数据包 0-1452 字节</translation>
    </message>
    <message>
        <source>(0x+ASCII Code, Ex. 0x0d or 0x0d0a)</source>
        <translation>(0x+ASCII 码，例如 0x0d 或 0x0d0a)</translation>
    </message>
</context>
<context>
    <name>nw::gui::BroadcastSearchDialog</name>
    <message>
        <source>Broadcast Search</source>
        <translation>广播搜索</translation>
    </message>
    <message>
        <source>Broadcast Address</source>
        <translation>广播地址</translation>
    </message>
    <message>
        <source>&amp;Add</source>
        <translation>添加(&amp;A)</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>删除(&amp;D)</translation>
    </message>
    <message>
        <source>Input one to broadcast:</source>
        <translation>输入要广播的地址：</translation>
    </message>
    <message>
        <source>Select one to broadcast:</source>
        <translation>选择要广播的地址：</translation>
    </message>
</context>
<context>
    <name>nw::gui::ComPortPage</name>
    <message>
        <source>&amp;Refresh</source>
        <translation>刷新(&amp;R)</translation>
    </message>
    <message>
        <source>Port type:</source>
        <translation>端口类型：</translation>
    </message>
    <message>
        <source>Baud rate:</source>
        <translation>波特率：</translation>
    </message>
    <message>
        <source>Data bits:</source>
        <translation>数据位：</translation>
    </message>
    <message>
        <source>%1 bits</source>
        <translation>%1 位</translation>
    </message>
    <message>
        <source>Stop bits:</source>
        <translation>停止位：</translation>
    </message>
    <message>
        <source>Parity:</source>
        <translation>校验：</translation>
    </message>
    <message>
        <source>None</source>
        <translation>无</translation>
    </message>
    <message>
        <source>Odd</source>
        <translation>奇校验</translation>
    </message>
    <message>
        <source>Even</source>
        <translation>偶校验</translation>
    </message>
    <message>
        <source>Mark</source>
        <translation>标记</translation>
    </message>
    <message>
        <source>Space</source>
        <translation>空格</translation>
    </message>
    <message>
        <source>Flow control:</source>
        <translation>流控制：</translation>
    </message>
    <message>
        <source>Xon/Xoff</source>
        <translation>Xon/Xoff</translation>
    </message>
    <message>
        <source>Hardware</source>
        <translation>硬件</translation>
    </message>
    <message>
        <source>Keep serial buffer:</source>
        <translation>保留串口缓冲区：</translation>
    </message>
    <message>
        <source>Enable</source>
        <translation>启用</translation>
    </message>
    <message>
        <source>Disable</source>
        <translation>禁用</translation>
    </message>
    <message>
        <source>Advanced Delimiter Settings</source>
        <translation>高级分隔符设置</translation>
    </message>
    <message>
        <source>Apply to all serial ports</source>
        <translation>应用到所有串口</translation>
    </message>
    <message>
        <source>Alias name:</source>
        <translation>别名：</translation>
    </message>
    <message>
        <source>Ethernet:</source>
        <translation>以太网：</translation>
    </message>
    <message>
        <source>Packet delimiter(Serial to Network):  </source>
        <translation>数据包分隔符（串口到网络）：</translation>
    </message>
    <message>
        <source>Packet delimiter(Network to Serial):  </source>
        <translation>数据包分隔符（网络到串口）：</translation>
    </message>
    <message>
        <source>Packet delimiter:</source>
        <translation>数据包分隔符：</translation>
    </message>
    <message>
        <source>*** Note: If a parameter or an option is missing, please configure it by web browser.</source>
        <translation>*** 注意：如果缺少某个参数或选项，请通过网页浏览器进行配置。</translation>
    </message>
    <message>
        <source>*** Note: If a parameter without any option being selected, this parameter may have a special value. Please configure it by web browser.</source>
        <translation>*** 注意：如果某个参数没有选中任何选项，该参数可能具有特殊值。请通过网页浏览器进行配置。</translation>
    </message>
    <message>
        <source>Timer</source>
        <translation>定时器</translation>
    </message>
    <message>
        <source>Characters</source>
        <translation>字符</translation>
    </message>
    <message>
        <source>(10-30000msec)</source>
        <translation>(10-30000毫秒)</translation>
    </message>
    <message>
        <source>(0-30000msec)</source>
        <translation>(0-30000毫秒)</translation>
    </message>
    <message>
        <source>Link mode:</source>
        <translation>连接模式：</translation>
    </message>
    <message>
        <source>O&amp;ption...</source>
        <translation>选项(&amp;P)...</translation>
    </message>
</context>
<context>
    <name>nw::gui::ComPortSheet</name>
    <message>
        <source>Apply for all selected devices with the same model</source>
        <translation>应用于所有选中的同型号设备</translation>
    </message>
</context>
<context>
    <name>nw::gui::EraseConfirmDialog</name>
    <message>
        <source>Erase Confirming</source>
        <translation>擦除确认</translation>
    </message>
    <message>
        <source>Warning: the erase function wipes the file system of the device. Used improperly, it may damage the device.</source>
        <translation>警告：擦除功能会清除设备的文件系统。使用不当可能损坏设备。</translation>
    </message>
    <message>
        <source>Note: a device that no longer starts after erasing can be brought back by pressing its default button.</source>
        <translation>注意：擦除后无法启动的设备，可以按其恢复出厂按钮使其恢复。</translation>
    </message>
    <message>
        <source>&amp;Continue</source>
        <translation>继续(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>退出(&amp;Q)</translation>
    </message>
</context>
<context>
    <name>nw::gui::ErasingFlashDialog</name>
    <message>
        <source>Erasing Flash</source>
        <translation>正在擦除闪存</translation>
    </message>
    <message>
        <source>The device is erasing flash, please wait...</source>
        <translation>设备正在擦除闪存，请稍候...</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>nw::gui::ExportSettingsDialog</name>
    <message>
        <source>File:</source>
        <translation>文件：</translation>
    </message>
    <message>
        <source>Export %1 Settings</source>
        <translation>导出 %1 设置</translation>
    </message>
    <message>
        <source>&amp;Refresh</source>
        <translation>刷新(&amp;R)</translation>
    </message>
    <message>
        <source>Save all the selected devices:</source>
        <translation>保存所有选中的设备：</translation>
    </message>
    <message>
        <source>Popup this dialog when save the next settings</source>
        <translation>保存下一个设置时弹出此对话框</translation>
    </message>
    <message>
        <source>Popup this dialog while exporting settings from next device</source>
        <translation>导出下一台设备的设置时弹出此对话框</translation>
    </message>
    <message>
        <source>Automatically generate the next file name</source>
        <translation>自动生成下一个文件名</translation>
    </message>
    <message>
        <source>Export Setting</source>
        <translation>导出设置</translation>
    </message>
</context>
<context>
    <name>nw::gui::FirmwareDownloadDialog</name>
    <message>
        <source>Upgrade from Disk</source>
        <translation>从磁盘升级</translation>
    </message>
    <message>
        <source>Please select a kernel firmware or AP firmware from the disk, and then download it to the device %s (%d.%d.%d.%d).</source>
        <translation>请从磁盘选择内核固件或 AP 固件，然后将其下载到设备 %s (%d.%d.%d.%d)。</translation>
    </message>
    <message>
        <source>Current versions:</source>
        <translation>当前版本：</translation>
    </message>
    <message>
        <source>Kernel: %1</source>
        <translation>内核：%1</translation>
    </message>
    <message>
        <source>AP: %1</source>
        <translation>AP：%1</translation>
    </message>
    <message>
        <source>Download kernel firmware</source>
        <translation>下载内核固件</translation>
    </message>
    <message>
        <source>Download AP firmware</source>
        <translation>下载 AP 固件</translation>
    </message>
    <message>
        <source>Firmware file</source>
        <translation>固件文件</translation>
    </message>
    <message>
        <source>Apply for all selected devices have same model</source>
        <translation>应用于所有选中的同型号设备</translation>
    </message>
    <message>
        <source>Pop up report dialog</source>
        <translation>弹出报告对话框</translation>
    </message>
    <message>
        <source>&amp;Upgrade</source>
        <translation>升级(&amp;U)</translation>
    </message>
    <message>
        <source>Downloaded Firmware Format (*.hex *.bin *.dld)</source>
        <translation>下载固件格式 (*.hex *.bin *.dld)</translation>
    </message>
</context>
<context>
    <name>nw::gui::FirmwareResultsDialog</name>
    <message>
        <source>Download program started</source>
        <translation>已启动下载程序</translation>
    </message>
    <message>
        <source>Upgraded</source>
        <translation>已升级</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>已取消</translation>
    </message>
    <message>
        <source>Skipped</source>
        <translation>已跳过</translation>
    </message>
    <message>
        <source>Not reached</source>
        <translation>无法访问</translation>
    </message>
    <message>
        <source>File refused</source>
        <translation>文件被拒绝</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>失败</translation>
    </message>
    <message>
        <source>Firmware Download Results</source>
        <translation>固件下载结果</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>型号</translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation>IP 地址</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>结果</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>详细信息</translation>
    </message>
    <message>
        <source>%1 of %2 devices upgraded.</source>
        <translation>%2 台设备中有 %1 台已升级。</translation>
    </message>
</context>
<context>
    <name>nw::gui::FtpLoginDialog</name>
    <message>
        <source>Authorize</source>
        <translation>授权</translation>
    </message>
    <message>
        <source>You must be authorized by this device before doing this operation.<byte value="xd" />

***Note: For some operations the device may be restarted. Please wait a moment !!!</source>
        <translation>执行此操作前必须获得此设备的授权。

***注意：某些操作可能会使设备重启，请稍候！！！</translation>
    </message>
    <message>
        <source>Device:</source>
        <translation>设备：</translation>
    </message>
    <message>
        <source>User Name:</source>
        <translation>用户名：</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>密码：</translation>
    </message>
    <message>
        <source>&amp;Authorize</source>
        <translation>授权(&amp;A)</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>取消(&amp;C)</translation>
    </message>
</context>
<context>
    <name>nw::gui::ImportSettingsDialog</name>
    <message>
        <source>Import a file to %1</source>
        <translation>将文件导入到 %1</translation>
    </message>
    <message>
        <source>Apply for all selected devices with the same model</source>
        <translation>应用于所有选中的同型号设备</translation>
    </message>
    <message>
        <source>Popup this dialog when import settings to the next device</source>
        <translation>向下一台设备导入设置时弹出此对话框</translation>
    </message>
    <message>
        <source>Popup this dialog while importing settings to the next device</source>
        <translation>向下一台设备导入设置时弹出此对话框</translation>
    </message>
    <message>
        <source>Model:</source>
        <translation>型号：</translation>
    </message>
    <message>
        <source>Import Setting</source>
        <translation>导入设置</translation>
    </message>
</context>
<context>
    <name>nw::gui::IpSearchDialog</name>
    <message>
        <source>Search Devices by IP Addresses</source>
        <translation>按 IP 地址搜索设备</translation>
    </message>
    <message>
        <source>&amp;New</source>
        <translation>新建(&amp;N)</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>删除(&amp;D)</translation>
    </message>
    <message>
        <source>Note : To specify a range of IP addresses, please use  '~' as a delimiter, ex. 10.0.50.1~10.0.50.100.</source>
        <translation>注意：指定 IP 地址范围时，请用“~”分隔，例如 10.0.50.1~10.0.50.100。</translation>
    </message>
    <message>
        <source>No. of Unicast-packets/second:</source>
        <translation>每秒单播数据包数：</translation>
    </message>
</context>
<context>
    <name>nw::gui::LoginDialog</name>
    <message>
        <source>Authorize</source>
        <translation>授权</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>登录</translation>
    </message>
    <message>
        <source>You must be authorized by this device before doing this operation.<byte value="xd" />

***Note: For some operations the device may be restarted. Please wait a moment !!!</source>
        <translation>执行此操作前必须获得此设备的授权。

***注意：某些操作可能会使设备重启，请稍候！！！</translation>
    </message>
    <message>
        <source>Enter a user name and password to login to this device.
Note: This function is only available for the standard Serial Server.</source>
        <translation>输入用户名和密码以登录此设备。
注意：此功能仅适用于标准串口服务器。</translation>
    </message>
    <message>
        <source>Apply for all selected devices</source>
        <translation>应用于所有选中的设备</translation>
    </message>
    <message>
        <source>Device:</source>
        <translation>设备：</translation>
    </message>
    <message>
        <source>User Name:</source>
        <translation>用户名：</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>密码：</translation>
    </message>
    <message>
        <source>&amp;Authorize</source>
        <translation>授权(&amp;A)</translation>
    </message>
    <message>
        <source>&amp;Login</source>
        <translation>登录(&amp;L)</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>取消(&amp;C)</translation>
    </message>
</context>
<context>
    <name>nw::gui::LogoutDialog</name>
    <message>
        <source>Logout</source>
        <translation>注销</translation>
    </message>
    <message>
        <source>Do you really want to logout from this device (%1, IP:%2.%3.%4.%5)?</source>
        <translation>确实要从此设备（%1，IP:%2.%3.%4.%5）注销吗？</translation>
    </message>
    <message>
        <source>Apply for all selected devices</source>
        <translation>应用于所有选中的设备</translation>
    </message>
    <message>
        <source>Log&amp;out</source>
        <translation>注销(&amp;O)</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>取消(&amp;C)</translation>
    </message>
</context>
<context>
    <name>nw::gui::MacSearchDialog</name>
    <message>
        <source>Filter Devices by MAC Addresses</source>
        <translation>按 MAC 地址筛选设备</translation>
    </message>
    <message>
        <source>Select a MAC address to be filtered</source>
        <translation>选择要筛选的 MAC 地址</translation>
    </message>
    <message>
        <source>&amp;New</source>
        <translation>新建(&amp;N)</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>删除(&amp;D)</translation>
    </message>
    <message>
        <source>Filter devices in the range of MAC address</source>
        <translation>按 MAC 地址范围筛选设备</translation>
    </message>
    <message>
        <source>MAC address range</source>
        <translation>MAC 地址范围</translation>
    </message>
    <message>
        <source>From:</source>
        <translation>从：</translation>
    </message>
    <message>
        <source>To:</source>
        <translation>到：</translation>
    </message>
</context>
<context>
    <name>nw::gui::MainFrame</name>
    <message>
        <source>No.</source>
        <translation>序号</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>型号</translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation>IP 地址</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>端口</translation>
    </message>
    <message>
        <source>COM Port</source>
        <translation>COM 端口</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>状态</translation>
    </message>
    <message>
        <source>&amp;Search</source>
        <translation>搜索(&amp;S)</translation>
    </message>
    <message>
        <source>&amp;Broadcast Search...</source>
        <translation>广播搜索(&amp;B)...</translation>
    </message>
    <message>
        <source>Search devices by broadcasting</source>
        <translation>以广播方式搜索设备</translation>
    </message>
    <message>
        <source>Search by &amp;IP Address...</source>
        <translation>按 IP 地址搜索(&amp;I)...</translation>
    </message>
    <message>
        <source>Search devices by IP addresses</source>
        <translation>按 IP 地址搜索设备</translation>
    </message>
    <message>
        <source>Search by &amp;MAC Address...</source>
        <translation>按 MAC 地址搜索(&amp;M)...</translation>
    </message>
    <message>
        <source>Filter devices by MAC addresses</source>
        <translation>按 MAC 地址筛选设备</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>退出(&amp;X)</translation>
    </message>
    <message>
        <source>Quit the application</source>
        <translation>退出程序</translation>
    </message>
    <message>
        <source>&amp;Configuration</source>
        <translation>配置(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;Network...</source>
        <translation>网络(&amp;N)...</translation>
    </message>
    <message>
        <source>Change the network settings of the device</source>
        <translation>更改设备的网络设置</translation>
    </message>
    <message>
        <source>&amp;SNMP...</source>
        <translation>SNMP(&amp;S)...</translation>
    </message>
    <message>
        <source>Change the SNMP settings of the device</source>
        <translation>更改设备的 SNMP 设置</translation>
    </message>
    <message>
        <source>COM &amp;Port...</source>
        <translation>COM 端口(&amp;P)...</translation>
    </message>
    <message>
        <source>Change the COM port settings of the device</source>
        <translation>更改设备的 COM 端口设置</translation>
    </message>
    <message>
        <source>&amp;Locate</source>
        <translation>定位(&amp;L)</translation>
    </message>
    <message>
        <source>Make the device signal its location</source>
        <translation>让设备发出定位信号</translation>
    </message>
    <message>
        <source>&amp;Reboot</source>
        <translation>重启(&amp;R)</translation>
    </message>
    <message>
        <source>Restart the selected devices</source>
        <translation>重启所选设备</translation>
    </message>
    <message>
        <source>Erase the flash of the device</source>
        <translation>擦除设备的闪存</translation>
    </message>
    <message>
        <source>&amp;Import Setting...</source>
        <translation>导入设置(&amp;I)...</translation>
    </message>
    <message>
        <source>&amp;Export Setting...</source>
        <translation>导出设置(&amp;E)...</translation>
    </message>
    <message>
        <source>Config by browser</source>
        <translation>通过浏览器配置</translation>
    </message>
    <message>
        <source>Open the web page of the device</source>
        <translation>打开设备的网页</translation>
    </message>
    <message>
        <source>Config by Telnet</source>
        <translation>通过 Telnet 配置</translation>
    </message>
    <message>
        <source>Open a Telnet session to the device</source>
        <translation>打开到设备的 Telnet 会话</translation>
    </message>
    <message>
        <source>Linkora</source>
        <translation>Linkora</translation>
    </message>
    <message>
        <source>Pair two wireless devices</source>
        <translation>配对两个无线设备</translation>
    </message>
    <message>
        <source>Linkora-Un</source>
        <translation>Linkora-取消</translation>
    </message>
    <message>
        <source>Unpair wireless devices</source>
        <translation>取消无线设备配对</translation>
    </message>
    <message>
        <source>Topology Diagram</source>
        <translation>拓扑图</translation>
    </message>
    <message>
        <source>Show the topology of the selected devices</source>
        <translation>显示所选设备的拓扑</translation>
    </message>
    <message>
        <source>Contruct a Ring</source>
        <translation>构建环网</translation>
    </message>
    <message>
        <source>Construct a ring of the selected devices</source>
        <translation>用所选设备构建环网</translation>
    </message>
    <message>
        <source>&amp;Options...</source>
        <translation>选项(&amp;O)...</translation>
    </message>
    <message>
        <source>Set the search period, tips and network adapter</source>
        <translation>设置搜索周期、提示和网络适配器</translation>
    </message>
    <message>
        <source>S&amp;ecurity</source>
        <translation>安全(&amp;E)</translation>
    </message>
    <message>
        <source>Log&amp;in...</source>
        <translation>登录(&amp;I)...</translation>
    </message>
    <message>
        <source>Log in to the device</source>
        <translation>登录设备</translation>
    </message>
    <message>
        <source>Log&amp;out...</source>
        <translation>注销(&amp;O)...</translation>
    </message>
    <message>
        <source>Log out of the device</source>
        <translation>从设备注销</translation>
    </message>
    <message>
        <source>Change &amp;Password...</source>
        <translation>更改密码(&amp;P)...</translation>
    </message>
    <message>
        <source>Change the password of the device</source>
        <translation>更改设备的密码</translation>
    </message>
    <message>
        <source>&amp;Firmware</source>
        <translation>固件(&amp;F)</translation>
    </message>
    <message>
        <source>Firmware &amp;Download...</source>
        <translation>固件下载(&amp;D)...</translation>
    </message>
    <message>
        <source>Upgrade the firmware of the device from disk</source>
        <translation>从磁盘升级设备固件</translation>
    </message>
    <message>
        <source>V&amp;irtual COM</source>
        <translation>虚拟 COM(&amp;I)</translation>
    </message>
    <message>
        <source>&amp;Show Configuration </source>
        <translation>显示配置(&amp;S) </translation>
    </message>
    <message>
        <source>Show or hide the virtual COM configuration</source>
        <translation>显示或隐藏虚拟 COM 配置</translation>
    </message>
    <message>
        <source>Allocate VCOM ports</source>
        <translation>分配虚拟 COM 端口</translation>
    </message>
    <message>
        <source>Allocate virtual COM ports for the selected devices</source>
        <translation>为所选设备分配虚拟 COM 端口</translation>
    </message>
    <message>
        <source>Add VCOM ports (Manually)</source>
        <translation>添加虚拟 COM 端口（手动）</translation>
    </message>
    <message>
        <source>Add virtual COM ports by hand</source>
        <translation>手动添加虚拟 COM 端口</translation>
    </message>
    <message>
        <source>&amp;Apply to Remote Devices</source>
        <translation>应用到远程设备(&amp;A)</translation>
    </message>
    <message>
        <source>Apply the virtual COM settings to the devices</source>
        <translation>将虚拟 COM 设置应用到设备</translation>
    </message>
    <message>
        <source>Serial/IP Tools</source>
        <translation>Serial/IP 工具</translation>
    </message>
    <message>
        <source>Control Panel...</source>
        <translation>控制面板...</translation>
    </message>
    <message>
        <source>Open the redirector's control panel</source>
        <translation>打开重定向器的控制面板</translation>
    </message>
    <message>
        <source>Port Monitor...</source>
        <translation>端口监视器...</translation>
    </message>
    <message>
        <source>Open the redirector's port monitor</source>
        <translation>打开重定向器的端口监视器</translation>
    </message>
    <message>
        <source>Trace Window...</source>
        <translation>跟踪窗口...</translation>
    </message>
    <message>
        <source>Open the redirector's trace window</source>
        <translation>打开重定向器的跟踪窗口</translation>
    </message>
    <message>
        <source>Remove Devices</source>
        <translation>移除设备</translation>
    </message>
    <message>
        <source>Remove the selected virtual COM devices</source>
        <translation>移除所选的虚拟 COM 设备</translation>
    </message>
    <message>
        <source>A&amp;bout</source>
        <translation>关于(&amp;B)</translation>
    </message>
    <message>
        <source>&amp;About Management Utility...</source>
        <translation>关于管理工具(&amp;A)...</translation>
    </message>
    <message>
        <source>Show the program version</source>
        <translation>显示程序版本</translation>
    </message>
    <message>
        <source>Add a Device</source>
        <translation>添加设备</translation>
    </message>
    <message>
        <source>Add a device by hand</source>
        <translation>手动添加设备</translation>
    </message>
    <message>
        <source>Sort by Mo&amp;del</source>
        <translation>按型号排序(&amp;D)</translation>
    </message>
    <message>
        <source>Sort by &amp;IP Address</source>
        <translation>按 IP 地址排序(&amp;I)</translation>
    </message>
    <message>
        <source>Sort by &amp;MAC Address</source>
        <translation>按 MAC 地址排序(&amp;M)</translation>
    </message>
    <message>
        <source>Sort by &amp;Status</source>
        <translation>按状态排序(&amp;S)</translation>
    </message>
    <message>
        <source>Sort by &amp;Kernel</source>
        <translation>按内核排序(&amp;K)</translation>
    </message>
    <message>
        <source>Sort by &amp;AP</source>
        <translation>按应用程序排序(&amp;A)</translation>
    </message>
    <message>
        <source>Sort by &amp;Host Name</source>
        <translation>按主机名排序(&amp;H)</translation>
    </message>
    <message>
        <source>Sort the device list</source>
        <translation>对设备列表排序</translation>
    </message>
    <message>
        <source>Toolbar</source>
        <translation>工具栏</translation>
    </message>
    <message>
        <source>Search devices again with current searching condition</source>
        <translation>按当前搜索条件重新搜索设备</translation>
    </message>
    <message>
        <source>Rescan</source>
        <translation>重新扫描</translation>
    </message>
    <message>
        <source>Network</source>
        <translation>网络</translation>
    </message>
    <message>
        <source>Locate</source>
        <translation>定位</translation>
    </message>
    <message>
        <source>Upgrade from Disk</source>
        <translation>从磁盘升级</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>登录</translation>
    </message>
    <message>
        <source>Logout</source>
        <translation>注销</translation>
    </message>
    <message>
        <source>Com Port</source>
        <translation>COM 端口</translation>
    </message>
    <message>
        <source>Import Setting</source>
        <translation>导入设置</translation>
    </message>
    <message>
        <source>Export Setting</source>
        <translation>导出设置</translation>
    </message>
    <message>
        <source>Linkora!</source>
        <translation>Linkora!</translation>
    </message>
    <message>
        <source>Linkora-Un!</source>
        <translation>Linkora-取消!</translation>
    </message>
    <message>
        <source>Ready, Total %1 devices</source>
        <translation>就绪，共 %1 台设备</translation>
    </message>
    <message>
        <source>Configuration &amp;Hide</source>
        <translation>隐藏配置(&amp;H)</translation>
    </message>
    <message>
        <source>Er&amp;ase...</source>
        <translation>擦除(&amp;A)...</translation>
    </message>
    <message>
        <source>Select &amp;All</source>
        <translation>全选(&amp;A)</translation>
    </message>
    <message>
        <source>Select every device in the list</source>
        <translation>选择列表中的所有设备</translation>
    </message>
    <message>
        <source>; the list is full: %1 more replies were dropped</source>
        <translation>；列表已满：又丢弃了 %1 个应答</translation>
    </message>
    <message>
        <source>Import COM port setting from local disk to the selected device</source>
        <translation>从本地磁盘将 COM 端口设置导入到选中的设备</translation>
    </message>
    <message>
        <source>Export COM port setting to a .nwx file</source>
        <translation>将 COM 端口设置导出到 .nwx 文件</translation>
    </message>
    <message>
        <source>Ping...</source>
        <translation>Ping...</translation>
    </message>
    <message>
        <source>Ping the device in a terminal window</source>
        <translation>在终端窗口中 ping 该设备</translation>
    </message>
    <message>
        <source>Download &amp;Parameter...</source>
        <translation>下载参数(&amp;P)...</translation>
    </message>
    <message>
        <source>Upgrade Parameter file from local disk</source>
        <translation>从本地磁盘升级参数文件</translation>
    </message>
</context>
<context>
    <name>nw::gui::NetworkSettingsDialog</name>
    <message>
        <source>Network Setting</source>
        <translation>网络设置</translation>
    </message>
    <message>
        <source>DHCP (Obtain an IP automatically)</source>
        <translation>DHCP（自动获取 IP）</translation>
    </message>
    <message>
        <source>IP address:</source>
        <translation>IP 地址：</translation>
    </message>
    <message>
        <source>IP address 2:</source>
        <translation>IP 地址 2：</translation>
    </message>
    <message>
        <source>Subnet mask:</source>
        <translation>子网掩码：</translation>
    </message>
    <message>
        <source>Gateway:</source>
        <translation>网关：</translation>
    </message>
    <message>
        <source>Host name:</source>
        <translation>主机名：</translation>
    </message>
</context>
<context>
    <name>nw::gui::OperationAreaDialog</name>
    <message>
        <source>WiFi Regulartory Domain</source>
        <translation>WiFi 管制区域</translation>
    </message>
    <message>
        <source>Select Complying Domain :</source>
        <translation>选择适用的区域：</translation>
    </message>
</context>
<context>
    <name>nw::gui::OptionsDialog</name>
    <message>
        <source>Options</source>
        <translation>选项</translation>
    </message>
    <message>
        <source>Search devices every</source>
        <translation>自动搜索设备，间隔</translation>
    </message>
    <message>
        <source>Show device tip</source>
        <translation>显示设备提示</translation>
    </message>
    <message>
        <source>Show Terminal Server devices only</source>
        <translation>仅显示终端服务器设备</translation>
    </message>
    <message>
        <source>seconds (must &gt;= 5)</source>
        <translation>秒（必须 &gt;= 5）</translation>
    </message>
    <message>
        <source>NIC Selection</source>
        <translation>网卡选择</translation>
    </message>
</context>
<context>
    <name>nw::gui::ParameterFileDialog</name>
    <message>
        <source>Download Parameter File from Disk</source>
        <translation>从磁盘下载参数文件</translation>
    </message>
    <message>
        <source>Please select a parameter file from the disk, and then download it to the device  %s (%d.%d.%d.%d).</source>
        <translation>请从磁盘选择参数文件，然后将其下载到设备 %s (%d.%d.%d.%d)。</translation>
    </message>
    <message>
        <source>Downloaded Parameter Format (*.par);;All files (*)</source>
        <translation>下载参数格式 (*.par);;所有文件 (*)</translation>
    </message>
</context>
<context>
    <name>nw::gui::PasswordDialog</name>
    <message>
        <source>Change Password</source>
        <translation>更改密码</translation>
    </message>
    <message>
        <source>To change your device (%1, IP:%2.%3.%4.%5) password, please provide the following information and then click OK.</source>
        <translation>要更改设备（%1，IP:%2.%3.%4.%5）的密码，请提供以下信息，然后单击“确定”。</translation>
    </message>
    <message>
        <source>Apply for all selected devices</source>
        <translation>应用于所有选中的设备</translation>
    </message>
    <message>
        <source>Old Password:</source>
        <translation>旧密码：</translation>
    </message>
    <message>
        <source>New Password:</source>
        <translation>新密码：</translation>
    </message>
    <message>
        <source>Verified Password:</source>
        <translation>确认密码：</translation>
    </message>
</context>
<context>
    <name>nw::gui::RemindWindow</name>
    <message>
        <source>Remind</source>
        <translation>提醒</translation>
    </message>
    <message>
        <source>Reset Ack from: %1.%2.%3.%4</source>
        <translation>收到复位确认：%1.%2.%3.%4</translation>
    </message>
</context>
<context>
    <name>nw::gui::SettingsView</name>
    <message>
        <source>System</source>
        <translation>系统</translation>
    </message>
    <message>
        <source>IP address:</source>
        <translation>IP 地址：</translation>
    </message>
    <message>
        <source>Subnet mask:</source>
        <translation>子网掩码：</translation>
    </message>
    <message>
        <source>Default gateway:</source>
        <translation>默认网关：</translation>
    </message>
    <message>
        <source>SNMP name:</source>
        <translation>SNMP 名称：</translation>
    </message>
    <message>
        <source>Location:</source>
        <translation>位置：</translation>
    </message>
    <message>
        <source>Contact:</source>
        <translation>联系人：</translation>
    </message>
    <message>
        <source>Serial port</source>
        <translation>串口</translation>
    </message>
    <message>
        <source>Type:</source>
        <translation>类型：</translation>
    </message>
    <message>
        <source>Baud rate:</source>
        <translation>波特率：</translation>
    </message>
    <message>
        <source>Data bits:</source>
        <translation>数据位：</translation>
    </message>
    <message>
        <source>Stop bits:</source>
        <translation>停止位：</translation>
    </message>
    <message>
        <source>Parity:</source>
        <translation>校验：</translation>
    </message>
    <message>
        <source>Flow control:</source>
        <translation>流控制：</translation>
    </message>
    <message>
        <source>Alias name:</source>
        <translation>别名：</translation>
    </message>
    <message>
        <source>Ethernet:</source>
        <translation>以太网：</translation>
    </message>
    <message>
        <source>Link mode:</source>
        <translation>连接模式：</translation>
    </message>
</context>
<context>
    <name>nw::gui::SnmpDialog</name>
    <message>
        <source>SNMP Setting</source>
        <translation>SNMP 设置</translation>
    </message>
    <message>
        <source>Apply for all selected devices</source>
        <translation>应用于所有选中的设备</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>名称：</translation>
    </message>
    <message>
        <source>Location:</source>
        <translation>位置：</translation>
    </message>
    <message>
        <source>Contact:</source>
        <translation>联系人：</translation>
    </message>
</context>
<context>
    <name>nw::gui::TcpClientPage</name>
    <message>
        <source>Enable virtual COM mode</source>
        <translation>启用虚拟 COM 模式</translation>
    </message>
    <message>
        <source>Destination IP address:</source>
        <translation>目的 IP 地址：</translation>
    </message>
    <message>
        <source>Destination port:</source>
        <translation>目的端口：</translation>
    </message>
    <message>
        <source>Enable destination 2:</source>
        <translation>启用目的地 2：</translation>
    </message>
    <message>
        <source>Destination IP :</source>
        <translation>目的 IP：</translation>
    </message>
    <message>
        <source>port:</source>
        <translation>端口：</translation>
    </message>
</context>
<context>
    <name>nw::gui::TcpServerPage</name>
    <message>
        <source>IP Filter:</source>
        <translation>IP 过滤：</translation>
    </message>
    <message>
        <source>Enable virtual COM mode</source>
        <translation>启用虚拟 COM 模式</translation>
    </message>
    <message>
        <source>Local port:</source>
        <translation>本地端口：</translation>
    </message>
    <message>
        <source>Connection limit:</source>
        <translation>连接数限制：</translation>
    </message>
</context>
<context>
    <name>nw::gui::UdpPage</name>
    <message>
        <source>Local port:</source>
        <translation>本地端口：</translation>
    </message>
    <message>
        <source>Destination IP address:</source>
        <translation>目的 IP 地址：</translation>
    </message>
    <message>
        <source>Destination port:</source>
        <translation>目的端口：</translation>
    </message>
</context>
<context>
    <name>nw::gui::UdpTarvikPage</name>
    <message>
        <source>Enable</source>
        <translation>启用</translation>
    </message>
    <message>
        <source>Local port:</source>
        <translation>本地端口：</translation>
    </message>
    <message>
        <source>Destination:</source>
        <translation>目的地：</translation>
    </message>
    <message>
        <source>IP From:</source>
        <translation>起始 IP：</translation>
    </message>
    <message>
        <source>To:</source>
        <translation>到：</translation>
    </message>
    <message>
        <source>Destination port:</source>
        <translation>目的端口：</translation>
    </message>
</context>
<context>
    <name>nw::gui::UdpTwoLanDialog</name>
    <message>
        <source>UDP Mode</source>
        <translation>UDP 模式</translation>
    </message>
    <message>
        <source>Lan 1</source>
        <translation>网口 1</translation>
    </message>
    <message>
        <source>Lan 2</source>
        <translation>网口 2</translation>
    </message>
    <message>
        <source>Destination IP addresses:</source>
        <translation>目的 IP 地址范围：</translation>
    </message>
    <message>
        <source>From:</source>
        <translation>从：</translation>
    </message>
    <message>
        <source>To:</source>
        <translation>到：</translation>
    </message>
    <message>
        <source>Destination port:</source>
        <translation>目的端口：</translation>
    </message>
    <message>
        <source>Local port:</source>
        <translation>本地端口：</translation>
    </message>
</context>
</TS>